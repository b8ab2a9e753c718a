// The pixels a client gets: whole frames and rectangles of generated
// pictures and of the samples, as the reference decoder decodes them; WIC's
// own conversion to 32-bit BGRA; the flips of the source transform; and
// decodes on four threads at once.
#include <gtest/gtest.h>

#include <random>

#include "server/source_transform.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_decoder.h"
#include "tests/wic/windows/wic_client.h"

namespace {

struct Decoded {
    // Both pointers stay null when the open fails, and frame also when GetFrame fails, so each
    // caller checks frame before it uses it.
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
};

Decoded DecodeFromMemory(const MemoryStream& memory) {
    Decoded decoded;
    // EXPECT and not ASSERT: googletest's fatal assertions return without a value, so they do not
    // compile in a function that returns one. A failure is still reported, and the null frame
    // stops the calling test.
    EXPECT_HRESULT_SUCCEEDED(Factory()->CreateDecoderFromStream(memory.stream.Get(), nullptr,
                                                                WICDecodeMetadataCacheOnDemand, &decoded.decoder));
    if (decoded.decoder != nullptr) {
        EXPECT_HRESULT_SUCCEEDED(decoded.decoder->GetFrame(0, &decoded.frame));
    }
    return decoded;
}

// Pixel (x, y) of top-down rows, 1 for white.
int PixelOf(const std::vector<uint8_t>& rows, size_t rowBytes, uint32_t x, uint32_t y) {
    // The leftmost pixel is the highest bit of its byte. For x = 10 that is byte 1, shifted right
    // by 7 - 2 = 5.
    return (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

// What a copy of `rectangle` must hold, from the picture flipped as asked,
// one bit a pixel with the bits past the width 0, at `stride`; the slack
// after each row keeps `fill`.
std::vector<uint8_t> ExpectedCopy(const ReferenceRows& reference, const WICRect& rectangle, bool horizontal,
                                  bool vertical, uint32_t stride, uint8_t fill) {
    const size_t rowBytes = (size_t{reference.width} + 7) / 8;
    const size_t outBytes = (static_cast<size_t>(rectangle.Width) + 7) / 8;
    // The last row has no slack after it. Nine pixels by three rows at stride 4 take 4 * 2 + 2 =
    // 10 bytes. Height must be at least 1, or the subtraction wraps round in size_t.
    std::vector<uint8_t> out(static_cast<size_t>(stride) * (rectangle.Height - 1) + outBytes, fill);
    for (int r = 0; r < rectangle.Height; ++r) {
        // Only the bytes that hold pixels are cleared. The unused low bits of a row's last byte
        // therefore end as 0, while the slack up to the stride keeps `fill`.
        for (size_t i = 0; i < outBytes; ++i) out[r * stride + i] = 0;
        for (int c = 0; c < rectangle.Width; ++c) {
            // The rectangle lies in the picture as it looks after the flip, so each of its pixels
            // is traced back to its place in the unflipped reference. In a picture 45 wide flipped
            // horizontally, column 3 comes from column 41.
            uint32_t x = static_cast<uint32_t>(rectangle.X + c), y = static_cast<uint32_t>(rectangle.Y + r);
            if (horizontal) x = reference.width - 1 - x;
            if (vertical) y = reference.height - 1 - y;
            // Output bits are packed from the rectangle's own left edge: column c = 0 goes to bit
            // 0x80 of the row's first byte even when X is not a multiple of 8, so a right copy has
            // to shift bits.
            if (PixelOf(reference.rows, rowBytes, x, y)) out[r * stride + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
        }
    }
    return out;
}

WICRect RandomRectangle(std::mt19937& random, uint32_t width, uint32_t height) {
    std::uniform_int_distribution<uint32_t> xs(0, width - 1), ys(0, height - 1);
    const uint32_t x = xs(random), y = ys(random);
    // The corner is drawn first and the size from what is left beyond it, so a rectangle is at
    // least 1 x 1 and never leaves the picture. Width and height must not be 0, as width - 1 would
    // wrap round.
    std::uniform_int_distribution<uint32_t> ws(1, width - x), hs(1, height - y);
    return WICRect{static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(ws(random)), static_cast<INT>(hs(random))};
}

TEST(Pixels, SamplesOpenByNameAndEqualTheReference) {
    for (const std::string& path : SamplePaths()) {
        ComPtr<IWICBitmapDecoder> decoder;
        ASSERT_HRESULT_SUCCEEDED(Factory()->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                                      WICDecodeMetadataCacheOnDemand, &decoder))
            << path;
        ComPtr<IWICBitmapFrameDecode> frame;
        ASSERT_HRESULT_SUCCEEDED(decoder->GetFrame(0, &frame));
        UINT width = 0, height = 0;
        ASSERT_HRESULT_SUCCEEDED(frame->GetSize(&width, &height));
        // Three bytes more than a row needs: a width of 20 gives 3 + 3 = 6. A copy that packed its
        // rows instead of stepping by the stride would put every row after the first in the wrong
        // place.
        const uint32_t stride = (width + 7) / 8 + 3;
        ExpectRowsEqualReference(ReadWholeFile(path), CopyWholeFrame(frame.Get(), stride), stride, path);
    }
}

// Every kind of width, from one pixel to the widest, sparse to dense.
TEST(Pixels, GeneratedPicturesEqualTheReferenceWholeAndInRectangles) {
    std::mt19937 random(2024);
    struct Size { uint32_t width, height; double changeOdds; };
    // Widths 7, 8 and 9 end a row just before, on and just after a byte's edge. 257 needs a 33rd
    // byte for a single pixel, 1023 leaves one bit unused, and 2048 leaves none.
    for (const Size size : {Size{1, 1, 0.5}, Size{7, 3, 0.5}, Size{8, 9, 0.9}, Size{9, 40, 0.2}, Size{100, 33, 0.3},
                            Size{257, 20, 0.6}, Size{1023, 5, 0.1}, Size{2048, 17, 0.8}}) {
        const TestPicture picture = RandomPicture(random, size.width, size.height, size.changeOdds);
        const std::vector<uint8_t> data = EncodeForTest(picture);
        const std::string what = std::to_string(size.width) + " x " + std::to_string(size.height);
        MemoryStream memory = StreamOver(data);
        const Decoded decoded = DecodeFromMemory(memory);
        ASSERT_NE(decoded.frame, nullptr) << what;
        const uint32_t rowBytes = (size.width + 7) / 8;
        ExpectRowsEqualReference(data, CopyWholeFrame(decoded.frame.Get(), rowBytes), rowBytes, what);

        const ReferenceRows reference = ReferenceDecodeRows(data.data(), data.size());
        for (int i = 0; i < 12; ++i) {
            const WICRect rectangle = RandomRectangle(random, size.width, size.height);
            // The slack goes through 0, 1 and 2 bytes as i grows, so tight and loose strides are
            // both tried: a rectangle 9 wide gets strides 2, 3 and 4.
            const uint32_t stride = (rectangle.Width + 7) / 8 + i % 3;
            const std::vector<uint8_t> expected = ExpectedCopy(reference, rectangle, false, false, stride, 0xA5);
            // Exactly as long as the rows at that stride need.
            std::vector<uint8_t> buffer(expected.size(), 0xA5);
            ASSERT_HRESULT_SUCCEEDED(decoded.frame->CopyPixels(&rectangle, stride, static_cast<UINT>(buffer.size()),
                                                               buffer.data()));
            // Both vectors began with the same fill, so equality also shows that the copy left the
            // slack between rows untouched.
            EXPECT_EQ(buffer, expected)
                << what << ", rectangle " << rectangle.X << "," << rectangle.Y << " " << rectangle.Width << " x "
                << rectangle.Height;
        }
    }
}

// A generated picture, what the reference decoder makes of it, and its
// frame as WIC's factory opens it from memory.
struct Generated {
    ReferenceRows reference;
    // A WIC stream over memory does not copy the bytes, so they are kept here beside the frame
    // that may read them. Members are destroyed in reverse order, which releases `decoded` before
    // its stream and bytes go.
    MemoryStream memory;
    Decoded decoded;
};

Generated Generate(std::mt19937& random, uint32_t width, uint32_t height) {
    const std::vector<uint8_t> data = EncodeForTest(RandomPicture(random, width, height, 0.5));
    Generated generated{ReferenceDecodeRows(data.data(), data.size()), StreamOver(data), {}};
    generated.decoded = DecodeFromMemory(generated.memory);
    return generated;
}

// WIC's own converter reads the frame as black and white.
TEST(Pixels, WicConvertsTheFrameToBlackAndWhiteBgra) {
    std::mt19937 random(7);
    const Generated generated = Generate(random, 19, 6);
    const ReferenceRows& reference = generated.reference;
    const Decoded& decoded = generated.decoded;
    ASSERT_NE(decoded.frame, nullptr);
    ComPtr<IWICBitmapSource> converted;
    ASSERT_HRESULT_SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, decoded.frame.Get(), &converted));
    std::vector<uint32_t> pixels(19 * 6);
    ASSERT_HRESULT_SUCCEEDED(converted->CopyPixels(nullptr, 19 * 4, static_cast<UINT>(pixels.size() * 4),
                                                   reinterpret_cast<BYTE*>(pixels.data())));
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 19; ++x) {
            // The 3 is the reference's bytes a row for 19 pixels. In a little-endian 32-bit BGRA
            // value the top byte is alpha, so black is 0xFF000000, opaque, and not 0.
            const uint32_t expected = PixelOf(reference.rows, 3, x, y) ? 0xFFFFFFFFu : 0xFF000000u;
            ASSERT_EQ(pixels[y * 19 + x], expected) << x << "," << y;
        }
    }
}

TEST(SourceTransform, FlipsRectanglesAndRefusesWhatItCannotDo) {
    std::mt19937 random(31);
    // 45 is not a multiple of 8, so a horizontal flip cannot just reverse bytes and bits. Pixel 0
    // moves to column 44, which is bit 3 of byte 5, and the three bits below it are unused.
    const Generated generated = Generate(random, 45, 13);
    const ReferenceRows& reference = generated.reference;
    const Decoded& decoded = generated.decoded;
    ASSERT_NE(decoded.frame, nullptr);
    ComPtr<IWICBitmapSourceTransform> transform;
    ASSERT_HRESULT_SUCCEEDED(decoded.frame->QueryInterface(kIidWicBitmapSourceTransform,
                                                           reinterpret_cast<void**>(transform.GetAddressOf())));
    // The size goes in as a wish and comes back as what the transform can give. Asking for 1 x 1
    // and getting the full size back shows that it does not scale down.
    UINT width = 1, height = 1;
    ASSERT_HRESULT_SUCCEEDED(transform->GetClosestSize(&width, &height));
    EXPECT_EQ(width, 45u);
    EXPECT_EQ(height, 13u);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    ASSERT_HRESULT_SUCCEEDED(transform->GetClosestPixelFormat(&format));
    EXPECT_TRUE(format == GUID_WICPixelFormatBlackWhite);

    struct Case { WICBitmapTransformOptions options; bool supported, horizontal, vertical; };
    // A turn by 180 degrees is both flips at once, so adding a horizontal flip cancels the
    // horizontal half and leaves the vertical flip alone. The quarter turns would swap width and
    // height, and must be refused.
    const Case cases[] = {
        {WICBitmapTransformRotate0, true, false, false},
        {WICBitmapTransformFlipHorizontal, true, true, false},
        {WICBitmapTransformFlipVertical, true, false, true},
        {WICBitmapTransformRotate180, true, true, true},
        {static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate180 | WICBitmapTransformFlipHorizontal), true,
         false, true},
        {WICBitmapTransformRotate90, false, false, false},
        {WICBitmapTransformRotate270, false, false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the right answer, so a call that succeeds without writing it
        // fails the check.
        BOOL supported = !c.supported;
        ASSERT_HRESULT_SUCCEEDED(transform->DoesSupportTransform(c.options, &supported));
        EXPECT_EQ(supported != FALSE, c.supported) << "transform " << c.options;
        for (int i = 0; i < 6; ++i) {
            const WICRect rectangle = RandomRectangle(random, 45, 13);
            const uint32_t stride = (rectangle.Width + 7) / 8 + 1;
            const std::vector<uint8_t> expected =
                ExpectedCopy(reference, rectangle, c.horizontal, c.vertical, stride, 0x3C);
            std::vector<uint8_t> buffer(expected.size(), 0x3C);
            WICPixelFormatGUID blackWhite = GUID_WICPixelFormatBlackWhite;
            const HRESULT result = transform->CopyPixels(&rectangle, 45, 13, &blackWhite, c.options, stride,
                                                         static_cast<UINT>(buffer.size()), buffer.data());
            if (!c.supported) {
                EXPECT_EQ(result, WINCODEC_ERR_UNSUPPORTEDOPERATION) << "transform " << c.options;
                continue;
            }
            ASSERT_HRESULT_SUCCEEDED(result);
            EXPECT_EQ(buffer, expected)
                << "transform " << c.options << ", rectangle " << rectangle.X << "," << rectangle.Y << " "
                << rectangle.Width << " x " << rectangle.Height;
        }
    }

    // No scaling, no other pixel format.
    std::vector<uint8_t> buffer(45 * 13);
    WICPixelFormatGUID blackWhite = GUID_WICPixelFormatBlackWhite;
    EXPECT_EQ(transform->CopyPixels(nullptr, 22, 6, &blackWhite, WICBitmapTransformRotate0, 45,
                                    static_cast<UINT>(buffer.size()), buffer.data()),
              E_INVALIDARG);
    WICPixelFormatGUID gray = GUID_WICPixelFormat8bppGray;
    // At 45 bytes a row the buffer would hold an 8-bit copy of all 13 rows, so it is the format
    // that is refused and not the room.
    EXPECT_EQ(transform->CopyPixels(nullptr, 45, 13, &gray, WICBitmapTransformRotate0, 45,
                                    static_cast<UINT>(buffer.size()), buffer.data()),
              WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
}

// Four threads of the multithreaded apartment: each decodes pictures of its
// own, and all copy from one shared frame at the same time.
struct ThreadWork {
    const std::vector<uint8_t>* data;
    // Borrowed, with no reference added. The test's own frame keeps it alive until the wait for
    // the threads is over.
    IWICBitmapFrameDecode* sharedFrame;
    // Written only by the thread that owns this entry and read after that thread has ended, so it
    // needs no lock.
    int failures;
};

DWORD WINAPI DecodeOnThread(void* parameter) {
    ThreadWork& work = *static_cast<ThreadWork*>(parameter);
    // COM is set up for each thread separately, so this comes before the thread's first use of the
    // factory.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const ReferenceRows reference = ReferenceDecodeRows(work.data->data(), work.data->size());
    const size_t rowBytes = (size_t{reference.width} + 7) / 8;
    for (int round = 0; round < 20; ++round) {
        MemoryStream memory;
        memory.bytes = *work.data;
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        std::vector<uint8_t> own(rowBytes * reference.height), shared(own.size());
        // The chain stops at the first failure, so no later step uses a pointer that an earlier
        // one left null. A round adds at most one to the count, whichever step or comparison
        // failed.
        if (FAILED(Factory()->CreateStream(&memory.stream)) ||
            FAILED(memory.stream->InitializeFromMemory(memory.bytes.data(), static_cast<DWORD>(memory.bytes.size()))) ||
            FAILED(Factory()->CreateDecoderFromStream(memory.stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                      &decoder)) ||
            FAILED(decoder->GetFrame(0, &frame)) ||
            FAILED(frame->CopyPixels(nullptr, static_cast<UINT>(rowBytes), static_cast<UINT>(own.size()), own.data())) ||
            FAILED(work.sharedFrame->CopyPixels(nullptr, static_cast<UINT>(rowBytes), static_cast<UINT>(shared.size()),
                                                shared.data())) ||
            own != reference.rows || shared != reference.rows) {
            ++work.failures;
        }
    }
    // The round's COM pointers are locals of the loop body, so they are all released before COM is
    // shut down for this thread.
    CoUninitialize();
    return 0;
}

TEST(Pixels, FourThreadsDecodeAtOnce) {
    std::mt19937 random(4);
    // 2048 pixels wide: each row's bytes are all pixels, as the reference gives them.
    const std::vector<uint8_t> data = EncodeForTest(RandomPicture(random, 2048, 300, 0.5));
    MemoryStream memory = StreamOver(data);
    const Decoded shared = DecodeFromMemory(memory);
    ASSERT_NE(shared.frame, nullptr);
    ThreadWork work[4];
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i) {
        // The entry is filled before its thread starts and stays at the same address, since the
        // thread works on it through the pointer it is given.
        work[i] = ThreadWork{&data, shared.frame.Get(), 0};
        threads[i] = CreateThread(nullptr, 0, DecodeOnThread, &work[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    // TRUE waits for all four and not just the first. Only then may the counts be read, and
    // `data`, `memory` and the shared frame go out of scope.
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (int i = 0; i < 4; ++i) {
        CloseHandle(threads[i]);
        EXPECT_EQ(work[i].failures, 0) << "thread " << i;
    }
}

}  // namespace
