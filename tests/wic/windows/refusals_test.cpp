// What the decoder refuses, and with which HRESULT: data that is not a
// picture it reads, streams that fail, copies it cannot make, and calls out
// of order. A refused Initialize leaves no picture behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "tests/support/cut_fixtures.h"
#include "tests/wic/windows/wic_client.h"

namespace {

// A stream over bytes whose reads fail from `failAt` bytes on.
class FailingStream final : public IStream {
public:
    FailingStream(std::vector<uint8_t> bytes, size_t failAt, HRESULT failure)
        : bytes_(std::move(bytes)), failAt_(failAt), failure_(failure) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Reaching 0 deletes nothing. A test must therefore let go of the decoder before the stream,
    // which it does by declaring the stream first.
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the test's stack

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
        // A read that would cross `failAt_` fails as a whole and leaves the position alone. With
        // failAt 10, a read of 10 bytes from the start succeeds and one of 11 fails. SIZE_MAX
        // turns the fault off, since no sum exceeds it.
        if (position_ + count > failAt_) {
            if (read) *read = 0;
            return failure_;
        }
        // The inner min makes this 0 when a seek has gone past the end, where a plain subtraction
        // would wrap round to a huge size.
        const size_t left = bytes_.size() - std::min(bytes_.size(), position_);
        const ULONG copied = static_cast<ULONG>(std::min<size_t>(count, left));
        std::memcpy(buffer, bytes_.data() + position_, copied);
        position_ += copied;
        if (read) *read = copied;
        // A short read at the end is a success code, S_FALSE, so a caller has to look at the count
        // as well. With 64 bytes and the position at 60, a read of 10 copies 4.
        return copied == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* now) override {
        // Any origin other than the start or the current position is taken as the end.
        const LONGLONG base = origin == STREAM_SEEK_SET ? 0
                              : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(position_)
                                                          : static_cast<LONGLONG>(bytes_.size());
        position_ = static_cast<size_t>(base + move.QuadPart);
        if (now) now->QuadPart = position_;
        return S_OK;
    }
    // The name stays null whatever the flag asks for, so the caller has no string to free. The
    // size is the full one even when reads fail before it, so only a read brings the fault to
    // light.
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = bytes_.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::vector<uint8_t> bytes_;
    size_t failAt_;
    HRESULT failure_;
    size_t position_ = 0;
    ULONG references_ = 1;
};

// A Win32 error code and not one of WIC's own, so when the decoder returns it, it has passed on
// what the stream said.
const HRESULT kReadFault = HRESULT_FROM_WIN32(ERROR_CRC);

std::vector<uint8_t> Picture(uint32_t width, uint32_t height) {
    // The seed comes from the size, so the same size gives the same picture on each call: 30 x 3
    // has seed 933.
    std::mt19937 random(width * 31 + height);
    return EncodeForTest(RandomPicture(random, width, height, 0.4));
}

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> data;
    size_t failAt;  // reads past this fail with kReadFault
    HRESULT expected;
};

std::vector<RefusalCase> RefusalCases() {
    // Padding to 64 bytes gets a case past the length check. The width cases below are padded the
    // same way and fail for their size, not as a bad header.
    std::vector<uint8_t> lowerCase = PaddedTo(CutData(8, 1, {0x01}), 64);
    // One letter's case is the only change, so the check of the leading bytes has to be
    // case-sensitive.
    lowerCase[4] = 'v';
    std::vector<uint8_t> shortByOne = PaddedTo(CutData(8, 1, {0x01}), 64);
    shortByOne.resize(63);
    const std::vector<uint8_t> whole = Picture(64, 40);
    // 2048 is the widest picture that decodes, so 2049 is the first width refused. For the two
    // read faults, a read of 64 bytes from the start would fail with `failAt` 10 and succeed with
    // 100, which puts the second fault further into the data.
    return {
        {"63 bytes", shortByOne, SIZE_MAX, WINCODEC_ERR_BADHEADER},
        {"no data", {}, SIZE_MAX, WINCODEC_ERR_BADHEADER},
        {"\"CUT_v\"", lowerCase, SIZE_MAX, WINCODEC_ERR_BADHEADER},
        {"2049 pixels wide", PaddedTo(CutData(2049, 1, {0x01}), 64), SIZE_MAX, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {"0 pixels wide", PaddedTo(CutData(0, 5, {0x01}), 64), SIZE_MAX, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {"0 rows", PaddedTo(CutData(16, 0, {}), 64), SIZE_MAX, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {"a zero-length record", PaddedTo(CutData(8, 2, {0x03, 0x80, 0x80, 0x00}), 64), SIZE_MAX,
         WINCODEC_ERR_BADIMAGE},
        {"records that end early", std::vector<uint8_t>(whole.begin(), whole.end() - 3), SIZE_MAX,
         WINCODEC_ERR_BADIMAGE},
        {"a read fails in the header", whole, 10, kReadFault},
        {"a read fails in the records", whole, 100, kReadFault},
    };
}

// Each refusal through the decoder as WIC lists it, and through the
// factory's own choice of decoder: a failure and no decoder either way.
TEST(Refusals, EachRefusalGivesItsHresultAndNoPicture) {
    for (const RefusalCase& c : RefusalCases()) {
        FailingStream stream(c.data, c.failAt, kReadFault);
        const ComPtr<IWICBitmapDecoder> decoder = NewCutDecoder();
        ASSERT_NE(decoder, nullptr);
        // The decoder is called directly here, so the exact code can be checked. The two calls
        // after it must answer as if Initialize had never been called.
        EXPECT_EQ(decoder->Initialize(&stream, WICDecodeMetadataCacheOnDemand), c.expected) << c.name;
        UINT frames = 7;
        EXPECT_EQ(decoder->GetFrameCount(&frames), WINCODEC_ERR_NOTINITIALIZED) << c.name;
        ComPtr<IWICBitmapFrameDecode> frame;
        EXPECT_EQ(decoder->GetFrame(0, &frame), WINCODEC_ERR_NOTINITIALIZED) << c.name;

        // A new stream, because the first one's position has moved.
        FailingStream again(c.data, c.failAt, kReadFault);
        ComPtr<IWICBitmapDecoder> chosen;
        const HRESULT result = Factory()->CreateDecoderFromStream(&again, nullptr, WICDecodeMetadataCacheOnDemand,
                                                                  &chosen);
        // The factory gives the answer here and not the decoder, so any failure code will do.
        EXPECT_TRUE(FAILED(result)) << c.name;
        EXPECT_EQ(chosen, nullptr) << c.name;
    }
}

struct CopyCase {
    const char* name;
    // Passes a null rectangle, which stands for the whole picture; `rectangle` is then ignored.
    bool wholePicture;
    WICRect rectangle;
    UINT stride;
    // The size CopyPixels is told. The real buffer is 16 bytes longer.
    UINT bufferSize;
    bool nullBuffer;
    HRESULT expected;
};

// A 20 x 10 picture: rows of 3 bytes.
TEST(Refusals, CopyPixelsRefusesWhatDoesNotFit) {
    // The last row needs only its own bytes: the whole picture takes 3 * 9 + 3 = 30 at stride 3,
    // and 100 * 9 + 3 = 903 at stride 100, so 902 is one short. Columns 3 to 6 lie within one
    // byte, so five rows take 5 bytes. A rectangle with no width succeeds even with stride and
    // size 0. In the huge one, X + Width in 32-bit signed arithmetic would wrap to -2 and seem to
    // fit.
    const CopyCase cases[] = {
        {"the whole picture, exact", true, {}, 3, 30, false, S_OK},
        {"a rectangle inside a byte", false, {3, 2, 4, 5}, 1, 5, false, S_OK},
        {"nothing wide", false, {5, 5, 0, 3}, 0, 0, false, S_OK},
        {"no buffer", true, {}, 3, 30, true, E_INVALIDARG},
        {"past the right edge", false, {15, 0, 6, 1}, 3, 3, false, E_INVALIDARG},
        {"past the bottom", false, {0, 9, 20, 2}, 3, 6, false, E_INVALIDARG},
        {"a negative x", false, {-1, 0, 4, 1}, 1, 1, false, E_INVALIDARG},
        {"a negative width", false, {4, 0, -2, 1}, 1, 1, false, E_INVALIDARG},
        {"a huge rectangle", false, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 3, 30, false, E_INVALIDARG},
        {"a stride one byte short", true, {}, 2, 30, false, E_INVALIDARG},
        {"a buffer one byte short", true, {}, 3, 29, false, WINCODEC_ERR_INSUFFICIENTBUFFER},
        {"a long stride, a buffer short of the last row", true, {}, 100, 902, false, WINCODEC_ERR_INSUFFICIENTBUFFER},
    };
    MemoryStream memory = StreamOver(Picture(20, 10));
    ComPtr<IWICBitmapDecoder> decoder;
    ASSERT_HRESULT_SUCCEEDED(Factory()->CreateDecoderFromStream(memory.stream.Get(), nullptr,
                                                                WICDecodeMetadataCacheOnDemand, &decoder));
    ComPtr<IWICBitmapFrameDecode> frame;
    ASSERT_HRESULT_SUCCEEDED(decoder->GetFrame(0, &frame));
    for (const CopyCase& c : cases) {
        // The extra bytes catch writes past the stated size, in copies that succeed as well as in
        // refused ones. They also give the case of size 0 a real pointer, so it does not turn into
        // the case with no buffer.
        std::vector<uint8_t> buffer(c.bufferSize + 16, 0x77);
        EXPECT_EQ(frame->CopyPixels(c.wholePicture ? nullptr : &c.rectangle, c.stride, c.bufferSize,
                                    c.nullBuffer ? nullptr : buffer.data()),
                  c.expected)
            << c.name;
        for (size_t i = c.bufferSize; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x77) << c.name;
    }
}

TEST(Decoder, AnswersWhatItHasAndRefusesWhatItHasNot) {
    const std::vector<uint8_t> data = Picture(33, 7);
    const ComPtr<IWICBitmapDecoder> decoder = NewCutDecoder();
    ASSERT_NE(decoder, nullptr);
    UINT frames = 0;
    EXPECT_EQ(decoder->GetFrameCount(&frames), WINCODEC_ERR_NOTINITIALIZED);

    // Wine's factory leaves a stream where its pattern check ended, and
    // programs may too: Initialize reads from the start whatever the position.
    MemoryStream memory = StreamOver(data);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(data.size());
    ASSERT_HRESULT_SUCCEEDED(memory.stream->Seek(end, STREAM_SEEK_SET, nullptr));
    ASSERT_HRESULT_SUCCEEDED(decoder->Initialize(memory.stream.Get(), WICDecodeMetadataCacheOnDemand));
    // A second Initialize is refused even with the same stream, and the picture from the first
    // stays usable, as the calls below show.
    EXPECT_EQ(decoder->Initialize(memory.stream.Get(), WICDecodeMetadataCacheOnDemand), WINCODEC_ERR_WRONGSTATE);
    ASSERT_HRESULT_SUCCEEDED(decoder->GetFrameCount(&frames));
    EXPECT_EQ(frames, 1u);
    ComPtr<IWICBitmapFrameDecode> frame;
    EXPECT_EQ(decoder->GetFrame(1, &frame), WINCODEC_ERR_FRAMEMISSING);
    ASSERT_HRESULT_SUCCEEDED(decoder->GetFrame(0, &frame));
    // 33 pixels need 5 bytes a row, the last holding a single pixel.
    ExpectRowsEqualReference(data, CopyWholeFrame(frame.Get(), 5), 5, "after a seek to the end");

    WICPixelFormatGUID format = {};
    ASSERT_HRESULT_SUCCEEDED(frame->GetPixelFormat(&format));
    EXPECT_TRUE(format == GUID_WICPixelFormatBlackWhite);
    double dpiX = 0, dpiY = 0;
    ASSERT_HRESULT_SUCCEEDED(frame->GetResolution(&dpiX, &dpiY));
    EXPECT_EQ(dpiX, 96.0);
    EXPECT_EQ(dpiY, 96.0);
    // Starts at 5 so that the 0 must really be written. A count of 0 with a null array asks only
    // how many there are.
    UINT contexts = 5;
    EXPECT_HRESULT_SUCCEEDED(frame->GetColorContexts(0, nullptr, &contexts));
    EXPECT_EQ(contexts, 0u);

    ComPtr<IWICPalette> palette;
    // A real palette object is passed, so the refusal is about the picture having none and not
    // about a null argument.
    ASSERT_HRESULT_SUCCEEDED(Factory()->CreatePalette(&palette));
    EXPECT_EQ(decoder->CopyPalette(palette.Get()), WINCODEC_ERR_PALETTEUNAVAILABLE);
    EXPECT_EQ(frame->CopyPalette(palette.Get()), WINCODEC_ERR_PALETTEUNAVAILABLE);
    ComPtr<IWICMetadataQueryReader> reader;
    EXPECT_EQ(decoder->GetMetadataQueryReader(&reader), WINCODEC_ERR_UNSUPPORTEDOPERATION);
    EXPECT_EQ(frame->GetMetadataQueryReader(&reader), WINCODEC_ERR_UNSUPPORTEDOPERATION);
    ComPtr<IWICBitmapSource> source;
    EXPECT_EQ(decoder->GetPreview(&source), WINCODEC_ERR_UNSUPPORTEDOPERATION);
    EXPECT_EQ(decoder->GetThumbnail(&source), WINCODEC_ERR_CODECNOTHUMBNAIL);
    EXPECT_EQ(frame->GetThumbnail(&source), WINCODEC_ERR_CODECNOTHUMBNAIL);
    // Unlike the frame, which succeeds with a count of 0, the decoder refuses the question itself.
    EXPECT_EQ(decoder->GetColorContexts(0, nullptr, &contexts), WINCODEC_ERR_UNSUPPORTEDOPERATION);
}

// Wine's factory never asks, but Windows' may: the answer comes from the
// header, and the stream is left where it was.
TEST(Decoder, QueryCapabilityReadsTheHeaderAndKeepsThePosition) {
    const ComPtr<IWICBitmapDecoder> decoder = NewCutDecoder();
    ASSERT_NE(decoder, nullptr);
    std::vector<uint8_t> tooWide = PaddedTo(CutData(4000, 1, {0x01}), 64);
    struct Case { const char* name; std::vector<uint8_t> data; DWORD expected; };
    // Data the decoder cannot read is still a successful query, with capability 0. One decoder
    // answers all three, so a query must leave nothing behind that upsets the next.
    for (const Case& c : {Case{"a picture", Picture(30, 3), WICBitmapDecoderCapabilityCanDecodeAllImages},
                          Case{"too wide", tooWide, 0}, Case{"too short", std::vector<uint8_t>(20, 'C'), 0}}) {
        MemoryStream memory = StreamOver(c.data);
        LARGE_INTEGER seven;
        seven.QuadPart = 7;
        // Position 7 is neither the start nor the end, so the query has to go back to the header
        // and then return here.
        ASSERT_HRESULT_SUCCEEDED(memory.stream->Seek(seven, STREAM_SEEK_SET, nullptr));
        // No expected answer has this value, so a query that writes nothing is noticed.
        DWORD capability = 0xFFFF;
        ASSERT_HRESULT_SUCCEEDED(decoder->QueryCapability(memory.stream.Get(), &capability)) << c.name;
        EXPECT_EQ(capability, c.expected) << c.name;
        // A move of 0 from the current position changes nothing and only reports where the stream
        // stands.
        LARGE_INTEGER none = {};
        ULARGE_INTEGER position = {};
        ASSERT_HRESULT_SUCCEEDED(memory.stream->Seek(none, STREAM_SEEK_CUR, &position));
        EXPECT_EQ(position.QuadPart, 7u) << c.name;
    }
    FailingStream failing(Picture(30, 3), 5, kReadFault);
    DWORD capability = 0;
    // A stream that fails is an error, unlike data that is merely no picture: the stream's own
    // code comes back.
    EXPECT_EQ(decoder->QueryCapability(&failing, &capability), kReadFault);
    // Querying does not initialize.
    UINT frames = 0;
    EXPECT_EQ(decoder->GetFrameCount(&frames), WINCODEC_ERR_NOTINITIALIZED);
}

}  // namespace
