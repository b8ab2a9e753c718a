// What the WIC tests do as a WIC client: nothing but WIC's own interfaces,
// and no GUID of the decoder's. The decoder is found the ways programs find
// it: by the pattern of a file's or a stream's first bytes, and by its MIME
// type in WIC's list of decoders.
#ifndef TESTS_WIC_WINDOWS_WIC_CLIENT_H
#define TESTS_WIC_WINDOWS_WIC_CLIENT_H

#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

// The MIME type and extension the decoder registers, as a program reads them.
constexpr wchar_t kCutMimeType[] = L"image/x-monochrome-cut";

// WIC's factory, made once per process.
IWICImagingFactory* Factory();

// UTF-16 of a UTF-8 path.
std::wstring Wide(const std::string& text);

// A stream over bytes in memory, which it keeps.
struct MemoryStream {
    std::vector<uint8_t> bytes;
    ComPtr<IWICStream> stream;
};
MemoryStream StreamOver(const std::vector<uint8_t>& bytes);

// The decoder whose info lists kCutMimeType among its MIME types, or null.
ComPtr<IWICBitmapDecoderInfo> CutDecoderInfo();

// A new decoder of that info, not yet initialized (the test fails when
// there is none).
ComPtr<IWICBitmapDecoder> NewCutDecoder();

// The first frame's pixels as rows of `stride` bytes, or an empty vector.
struct FramePixels {
    HRESULT result = E_FAIL;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rows;
};
FramePixels CopyWholeFrame(IWICBitmapFrameDecode* frame, uint32_t stride);

// A frame's rows equal the reference decoder's rows of `data` (top-down,
// row bytes each; bits past the width are 0 in the frame's copy).
void ExpectRowsEqualReference(const std::vector<uint8_t>& data, const FramePixels& pixels, uint32_t stride,
                              const std::string& what);

// The samples' paths and bytes.
std::vector<std::string> SamplePaths();
std::vector<uint8_t> ReadWholeFile(const std::string& path);

#endif
