// How programs find the decoder: by the first bytes of a file or a stream,
// whatever the file's name, and by its MIME type in WIC's list of decoders.
#include <gtest/gtest.h>

#include <cwchar>

#include "tests/support/cut_fixtures.h"
#include "tests/wic/windows/wic_client.h"
#include "tests/windows/test_files.h"

namespace {

// A PNG of 2 x 2 black and white pixels, written by WIC's own encoder.
std::vector<uint8_t> PngBytes() {
    const std::string path = TestFilePath("written.png");
    WriteTestFile(path, {});  // so that the test folder's clean-up knows it
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    EXPECT_HRESULT_SUCCEEDED(Factory()->CreateStream(&stream));
    EXPECT_HRESULT_SUCCEEDED(stream->InitializeFromFilename(Wide(path).c_str(), GENERIC_WRITE));
    EXPECT_HRESULT_SUCCEEDED(Factory()->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder));
    EXPECT_HRESULT_SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache));
    EXPECT_HRESULT_SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr));
    EXPECT_HRESULT_SUCCEEDED(frame->Initialize(nullptr));
    EXPECT_HRESULT_SUCCEEDED(frame->SetSize(2, 2));
    // SetPixelFormat takes a pointer because the encoder may write back the nearest format it
    // supports; 8-bit gray is one that PNG has.
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppGray;
    EXPECT_HRESULT_SUCCEEDED(frame->SetPixelFormat(&format));
    BYTE pixels[4] = {0, 255, 255, 0};
    // Two rows at a stride of 2 bytes, four bytes in all: black and white above, white and black
    // below.
    EXPECT_HRESULT_SUCCEEDED(frame->WritePixels(2, 2, sizeof pixels, pixels));
    // WIC wants the frame committed before the encoder that owns it.
    EXPECT_HRESULT_SUCCEEDED(frame->Commit());
    EXPECT_HRESULT_SUCCEEDED(encoder->Commit());
    // The file stays open while anything refers to the stream, so all three are released before it
    // is read back.
    frame.Reset();
    encoder.Reset();
    stream.Reset();
    return ReadWholeFile(path);
}

std::vector<uint8_t> SmallPicture() {
    std::mt19937 random(19);
    // The fixed seed gives the same picture on every call. A width of 37 is no multiple of 8, so
    // each row's fifth byte has 3 unused bits.
    return EncodeForTest(RandomPicture(random, 37, 11, 0.3));
}

// The decoder's MIME types, from the decoder's own info.
std::wstring MimeTypesOf(IWICBitmapDecoder* decoder) {
    ComPtr<IWICBitmapDecoderInfo> info;
    EXPECT_HRESULT_SUCCEEDED(decoder->GetDecoderInfo(&info));
    wchar_t types[256] = {};
    UINT length = 0;
    // A failed EXPECT does not stop the function, so a null info has to be skipped here; the
    // zeroed buffer then gives an empty string, which matches no decoder's type.
    if (info != nullptr) {
        EXPECT_HRESULT_SUCCEEDED(info->GetMimeTypes(256, types, &length));
    }
    return types;
}

void ExpectDecodesFromFile(const std::string& name, const std::vector<uint8_t>& data) {
    const std::string path = TestFilePath(name);
    WriteTestFile(path, data);
    ComPtr<IWICBitmapDecoder> decoder;
    // The null vendor states no preference, so WIC itself chooses the decoder.
    ASSERT_HRESULT_SUCCEEDED(Factory()->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                                  WICDecodeMetadataCacheOnDemand, &decoder))
        << name;
    // Opening alone would not tell which decoder WIC chose; the MIME type does.
    EXPECT_EQ(MimeTypesOf(decoder.Get()), kCutMimeType);
    UINT frames = 0;
    ASSERT_HRESULT_SUCCEEDED(decoder->GetFrameCount(&frames));
    EXPECT_EQ(frames, 1u);
    ComPtr<IWICBitmapFrameDecode> frame;
    ASSERT_HRESULT_SUCCEEDED(decoder->GetFrame(0, &frame));
    ExpectRowsEqualReference(data, CopyWholeFrame(frame.Get(), 8), 8, name);
}

TEST(Discovery, ACutFileOpensByItsFirstBytes) { ExpectDecodesFromFile("small.cut", SmallPicture()); }

// The bytes are those of the test above and only the name differs, so success here cannot come
// from the extension.
TEST(Discovery, ACutPictureNamedDatOpensToo) { ExpectDecodesFromFile("small.dat", SmallPicture()); }

TEST(Discovery, APngNamedCutOpensAsPng) {
    const std::string path = TestFilePath("picture.cut");
    // The reverse case: the name says CUT and the bytes say PNG, and the bytes must win.
    WriteTestFile(path, PngBytes());
    ComPtr<IWICBitmapDecoder> decoder;
    ASSERT_HRESULT_SUCCEEDED(Factory()->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                                  WICDecodeMetadataCacheOnDemand, &decoder));
    GUID format = {};
    ASSERT_HRESULT_SUCCEEDED(decoder->GetContainerFormat(&format));
    EXPECT_TRUE(format == GUID_ContainerFormatPng);
}

TEST(Discovery, AStreamOverMemoryOpens) {
    const std::vector<uint8_t> data = SmallPicture();
    MemoryStream memory = StreamOver(data);
    ComPtr<IWICBitmapDecoder> decoder;
    // A stream has no file name, so only its content can lead WIC to the decoder. It also asks for
    // metadata to be cached on load, where the file tests ask for it on demand.
    ASSERT_HRESULT_SUCCEEDED(Factory()->CreateDecoderFromStream(memory.stream.Get(), nullptr,
                                                                WICDecodeMetadataCacheOnLoad, &decoder));
    EXPECT_EQ(MimeTypesOf(decoder.Get()), kCutMimeType);
    ComPtr<IWICBitmapFrameDecode> frame;
    ASSERT_HRESULT_SUCCEEDED(decoder->GetFrame(0, &frame));
    ExpectRowsEqualReference(data, CopyWholeFrame(frame.Get(), 5), 5, "memory");
}

// What the list of decoders says of it, as a program that offers "all
// pictures" in its open dialog reads it.
TEST(Discovery, TheListOfDecodersNamesItsTypeExtensionFormatAndPattern) {
    const ComPtr<IWICBitmapDecoderInfo> info = CutDecoderInfo();
    ASSERT_NE(info, nullptr);
    wchar_t text[256] = {};
    UINT length = 0;
    ASSERT_HRESULT_SUCCEEDED(info->GetFileExtensions(256, text, &length));
    EXPECT_STREQ(text, L".cut");
    ASSERT_HRESULT_SUCCEEDED(info->GetFriendlyName(256, text, &length));
    // The length counts the terminating null, so a value above 1 means the name is not empty.
    EXPECT_GT(length, 1u);
    GUID formats[4] = {};
    UINT count = 0;
    // There is room for four formats, so a second one would show in the count.
    ASSERT_HRESULT_SUCCEEDED(info->GetPixelFormats(4, formats, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_TRUE(formats[0] == GUID_WICPixelFormatBlackWhite);
    GUID container = {};
    ASSERT_HRESULT_SUCCEEDED(info->GetContainerFormat(&container));
    ComPtr<IWICBitmapDecoder> decoder;
    // This instance has been given no picture, so it must know its container format before it is
    // initialized. That format must equal the one in the list, or programs that match the two
    // would not recognise the decoder.
    ASSERT_HRESULT_SUCCEEDED(info->CreateInstance(&decoder));
    GUID reported = {};
    ASSERT_HRESULT_SUCCEEDED(decoder->GetContainerFormat(&reported));
    EXPECT_TRUE(container == reported);

    // The pattern: "CUT_V" at the start.
    UINT patterns = 0, bytes = 0;
    // The first call, with no buffer, only asks for the number of patterns and the bytes they
    // need; the second fills a buffer of that size. The buffer also holds the bytes that each
    // pattern points to, so it must outlive the checks below.
    ASSERT_HRESULT_SUCCEEDED(info->GetPatterns(0, nullptr, &patterns, &bytes));
    ASSERT_EQ(patterns, 1u);
    std::vector<uint8_t> storage(bytes);
    auto* pattern = reinterpret_cast<WICBitmapPattern*>(storage.data());
    ASSERT_HRESULT_SUCCEEDED(info->GetPatterns(bytes, pattern, &patterns, &bytes));
    EXPECT_EQ(pattern->Position.QuadPart, 0u);
    ASSERT_EQ(pattern->Length, 5u);
    // The pattern's bytes end without a null, so the length is given; it was asserted to be 5 just
    // above.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pattern->Pattern), 5), "CUT_V");
    EXPECT_FALSE(pattern->EndOfStream);

    MemoryStream cut = StreamOver(SmallPicture());
    MemoryStream png = StreamOver(PngBytes());
    BOOL matches = FALSE;
    ASSERT_HRESULT_SUCCEEDED(info->MatchesPattern(cut.stream.Get(), &matches));
    EXPECT_TRUE(matches);
    // matches is still TRUE from the call before, so the check below passes only if this call
    // writes FALSE.
    ASSERT_HRESULT_SUCCEEDED(info->MatchesPattern(png.stream.Get(), &matches));
    EXPECT_FALSE(matches);
}

}  // namespace
