/*
 * Reaches the decoder through WIC alone and checks its pixels against the reference decoder. All
 * WIC objects come from one process-wide factory, so COM must be initialized before the first call
 * that needs it. A frame is copied into a buffer prefilled with 0xCC, and the row comparison
 * relies on that fill to notice writes outside the pixel bytes. Both steps must therefore be given
 * the same stride. Failures are mostly reported as non-fatal test failures with a null or empty
 * result, which callers still have to handle.
 */
#include "tests/wic/windows/wic_client.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "tests/support/reference_decoder.h"

IWICImagingFactory* Factory() {
    // The initializer runs once, and its result is kept even when it is null, so a failed creation
    // is not retried. The raw pointer has no destructor that could call into COM after
    // CoUninitialize.
    static IWICImagingFactory* factory = [] {
        IWICImagingFactory* made = nullptr;
        const HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_PPV_ARGS(&made));
        if (FAILED(result)) std::fprintf(stderr, "no WIC factory: 0x%08lx\n", static_cast<unsigned long>(result));
        return made;
    }();
    return factory;
}

std::wstring Wide(const std::string& text) {
    // A source length of -1 makes both calls count the terminating null. For "ab" the length is 3,
    // the buffer gets 3 characters and the final resize leaves 2. If the conversion fails with 0,
    // the buffer still has 1 character, so the resize gives an empty string instead of wrapping
    // around.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(wide.size() - 1);
    return wide;
}

MemoryStream StreamOver(const std::vector<uint8_t>& bytes) {
    MemoryStream memory{bytes, nullptr};
    EXPECT_HRESULT_SUCCEEDED(Factory()->CreateStream(&memory.stream));
    // An empty buffer still needs an address.
    if (memory.bytes.empty()) memory.bytes.reserve(1);
    // WIC does not copy this buffer. Returning the struct keeps the vector's storage where it is,
    // but a copied MemoryStream would share a stream that still points at the first one's bytes.
    EXPECT_HRESULT_SUCCEEDED(memory.stream->InitializeFromMemory(
        const_cast<BYTE*>(memory.bytes.data()), static_cast<DWORD>(memory.bytes.size())));
    return memory;
}

ComPtr<IWICBitmapDecoderInfo> CutDecoderInfo() {
    ComPtr<IEnumUnknown> decoders;
    // A failed enumeration gives the same null as a list without the type.
    if (FAILED(Factory()->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, &decoders)))
        return nullptr;
    ComPtr<IUnknown> item;
    ULONG fetched = 0;
    while (decoders->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        ComPtr<IWICBitmapDecoderInfo> info;
        if (SUCCEEDED(item.As(&info))) {
            wchar_t types[256] = {};
            UINT length = 0;
            // The MIME types arrive as one string, so the type is searched for within it rather
            // than compared with the whole.
            if (SUCCEEDED(info->GetMimeTypes(256, types, &length)) && std::wcsstr(types, kCutMimeType) != nullptr)
                return info;
        }
        item.Reset();
    }
    return nullptr;
}

ComPtr<IWICBitmapDecoder> NewCutDecoder() {
    const ComPtr<IWICBitmapDecoderInfo> info = CutDecoderInfo();
    ComPtr<IWICBitmapDecoder> decoder;
    // A fatal assertion cannot be used in a function that returns a value, so the test goes on and
    // the caller receives null.
    EXPECT_NE(info, nullptr) << "WIC lists no decoder for " << "image/x-monochrome-cut";
    if (info != nullptr) {
        EXPECT_HRESULT_SUCCEEDED(info->CreateInstance(&decoder));
    }
    return decoder;
}

FramePixels CopyWholeFrame(IWICBitmapFrameDecode* frame, uint32_t stride) {
    FramePixels pixels;
    UINT width = 0, height = 0;
    pixels.result = frame->GetSize(&width, &height);
    if (FAILED(pixels.result)) return pixels;
    pixels.width = width;
    pixels.height = height;
    // The fill makes bytes that CopyPixels leaves alone recognizable afterwards, above all those
    // between the end of a row and the stride.
    pixels.rows.assign(static_cast<size_t>(stride) * height, 0xCC);
    pixels.result = frame->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.rows.size()), pixels.rows.data());
    return pixels;
}

void ExpectRowsEqualReference(const std::vector<uint8_t>& data, const FramePixels& pixels, uint32_t stride,
                              const std::string& what) {
    const ReferenceRows reference = ReferenceDecodeRows(data.data(), data.size());
    // These checks come before the loops because the sizes bound every index below. A fatal
    // failure leaves only this function, not the calling test.
    ASSERT_EQ(reference.status, CUTLOAD_OK) << what;
    ASSERT_HRESULT_SUCCEEDED(pixels.result) << what;
    ASSERT_EQ(pixels.width, reference.width) << what;
    ASSERT_EQ(pixels.height, reference.height) << what;
    const size_t rowBytes = (size_t{reference.width} + 7) / 8;
    const unsigned used = reference.width % 8;
    // Pixels fill a byte from its high bit. Width 12 gives 2 row bytes with 4 bits used in the
    // last, so the mask is 0xF0. Width 16 uses 0 bits of a further byte and needs the special
    // case: shifting by 8 would give 0x00 and mask away 8 real pixels.
    const uint8_t lastMask = used == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - used));
    for (uint32_t r = 0; r < reference.height; ++r) {
        // Reference rows are packed without gaps, while the frame's rows lie a stride apart.
        const uint8_t* expected = reference.rows.data() + r * rowBytes;
        const uint8_t* got = pixels.rows.data() + size_t{r} * stride;
        for (size_t i = 0; i < rowBytes; ++i) {
            // Only the expected byte is masked, so a set bit past the width in the frame's copy
            // fails the comparison.
            const uint8_t mask = i + 1 == rowBytes ? lastMask : 0xFF;
            ASSERT_EQ(got[i], expected[i] & mask) << what << ": row " << r << ", byte " << i;
        }
        for (size_t i = rowBytes; i < stride; ++i)
            ASSERT_EQ(got[i], 0xCC) << what << ": the stride's slack was written, row " << r;
    }
}

std::vector<std::string> SamplePaths() {
    std::vector<std::string> paths;
    for (const char* name : {"checker.cut", "gradient.cut", "rings.cut"})
        paths.push_back(std::string(CUTLOAD_SAMPLES_DIR) + "/" + name);
    return paths;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    if (file == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size;
    GetFileSizeEx(file, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips the read and leaves the count at 0, which still equals the size checked
    // below. That later check also catches a read that succeeds but comes up short.
    EXPECT_TRUE(bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
    CloseHandle(file);
    EXPECT_EQ(read, bytes.size()) << path;
    return bytes;
}
