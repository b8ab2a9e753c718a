/*
 * Serves the decoded rows of a CutDecoder as a bitmap source, plain or flipped. Both CopyPixels
 * overloads end in Copy, which checks the request and then copies straight from the decoder's
 * rows; the frame keeps no pixels itself. It holds a reference to the decoder for its whole life,
 * so those rows outlast any frame that reads them. The transform overload first turns its options
 * into flip bits with FlipsOf, which also answers DoesSupportTransform.
 */
#include "server/cut_frame.h"

#include <new>

#include "input/pixel_copy.h"
#include "server/cut_decoder.h"
#include "server/server_module.h"
#include "server/wic_results.h"

namespace {

// The format keeps no resolution: WIC's usual default.
constexpr double kDotsPerInch = 96.0;

// A transform as the flips that make it: a half turn is both flips; false
// for quarter turns and unknown bits.
bool FlipsOf(WICBitmapTransformOptions transform, unsigned* flips) {
    // The low two bits hold the rotation as a number from 0 to 3, and the flips are separate bits
    // above them, so the rotation is compared as a value and the flips are tested as bits.
    const unsigned bits = static_cast<unsigned>(transform);
    const unsigned rotation = bits & 3u;
    const unsigned known = 3u | WICBitmapTransformFlipHorizontal | WICBitmapTransformFlipVertical;
    if ((bits & ~known) != 0 || rotation == WICBitmapTransformRotate90 || rotation == WICBitmapTransformRotate270)
        return false;
    *flips = ((bits & WICBitmapTransformFlipHorizontal) ? kFlipHorizontal : 0u) |
             ((bits & WICBitmapTransformFlipVertical) ? kFlipVertical : 0u);
    // Toggled rather than set, because a half turn cancels a flip already asked for. Rotate180
    // with FlipHorizontal starts as kFlipHorizontal (1), and 1 ^ 3 gives 2, kFlipVertical alone.
    if (rotation == WICBitmapTransformRotate180) *flips ^= kFlipHorizontal | kFlipVertical;
    return true;
}

}  // namespace

// The new frame's first reference passes to the caller. When memory runs out, *frame isn't
// touched, and GetFrame has already set it to null.
HRESULT CutFrame::Create(CutDecoder* decoder, IWICBitmapFrameDecode** frame) {
    CutFrame* created = new (std::nothrow) CutFrame(decoder);
    if (created == nullptr) return E_OUTOFMEMORY;
    *frame = created;
    return S_OK;
}

CutFrame::CutFrame(CutDecoder* decoder) : decoder_(decoder) {
    decoder_->AddRef();
    HoldModule();
}

CutFrame::~CutFrame() {
    // Released while this frame still has its module hold, since this may be the last reference
    // and delete the decoder.
    decoder_->Release();
    ReleaseModule();
}

HRESULT CutFrame::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    // The two interface bases each carry their own IUnknown, so the cast decides which pointer
    // goes out. IID_IUnknown must give the same one every time, as COM compares those pointers to
    // tell objects apart.
    if (iid == IID_IUnknown || iid == IID_IWICBitmapSource || iid == IID_IWICBitmapFrameDecode) {
        *object = static_cast<IWICBitmapFrameDecode*>(this);
    } else if (iid == kIidWicBitmapSourceTransform) {
        *object = static_cast<IWICBitmapSourceTransform*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CutFrame::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG CutFrame::Release() {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT CutFrame::GetSize(UINT* width, UINT* height) {
    if (width == nullptr || height == nullptr) return E_INVALIDARG;
    *width = decoder_->picture().info.width;
    *height = decoder_->picture().info.height;
    return S_OK;
}

// This format is one bit per pixel with a set bit white, the same layout as the decoded rows, so
// copying needs no conversion.
HRESULT CutFrame::GetPixelFormat(WICPixelFormatGUID* format) {
    if (format == nullptr) return E_INVALIDARG;
    *format = GUID_WICPixelFormatBlackWhite;
    return S_OK;
}

HRESULT CutFrame::GetResolution(double* dpiX, double* dpiY) {
    if (dpiX == nullptr || dpiY == nullptr) return E_INVALIDARG;
    *dpiX = kDotsPerInch;
    *dpiY = kDotsPerInch;
    return S_OK;
}

// Black and white are fixed by the pixel format, so there is no palette to copy.
HRESULT CutFrame::CopyPalette(IWICPalette*) { return WINCODEC_ERR_PALETTEUNAVAILABLE; }

// Both copies end here. A null rectangle means the whole picture, and nothing is written to the
// buffer unless the check passes.
HRESULT CutFrame::Copy(const WICRect* rectangle, unsigned flips, UINT stride, UINT bufferSize, BYTE* buffer) {
    const DecodedPicture& picture = decoder_->picture();
    const cutload_info& info = picture.info;
    const PixelRectangle area =
        rectangle != nullptr
            ? PixelRectangle{rectangle->X, rectangle->Y, rectangle->Width, rectangle->Height}
            : PixelRectangle{0, 0, static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)};
    // The flips aren't needed here, as flipping keeps the picture's size. For a whole 10 by 4
    // picture a row takes 2 bytes, so at stride 2 the buffer needs 2 * 3 + 2 = 8 bytes, and 7
    // gives kShortBuffer. An empty rectangle inside the picture passes and copies nothing.
    const CopyFault fault = CheckPixelCopy(info.width, info.height, area, stride, bufferSize, buffer);
    if (fault != CopyFault::kNone) return ResultOfCopy(fault);
    // A view of the decoder's rows, not a copy; it is valid because the frame keeps the decoder
    // alive.
    const PictureRows rows = {picture.rows.data(), info.width, info.height, info.row_bytes};
    CopyPixelRectangle(rows, area, flips, buffer, stride);
    return S_OK;
}

HRESULT CutFrame::CopyPixels(const WICRect* rectangle, UINT stride, UINT bufferSize, BYTE* buffer) {
    return Copy(rectangle, kFlipNone, stride, bufferSize, buffer);
}

HRESULT CutFrame::GetMetadataQueryReader(IWICMetadataQueryReader** reader) {
    if (reader != nullptr) *reader = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
}

// Succeeds with a count of 0, unlike the decoder's method of the same name, which reports the
// operation as unsupported.
HRESULT CutFrame::GetColorContexts(UINT, IWICColorContext**, UINT* actual) {
    // The format has no colour profile: there are none to give.
    if (actual == nullptr) return E_INVALIDARG;
    *actual = 0;
    return S_OK;
}

HRESULT CutFrame::GetThumbnail(IWICBitmapSource** thumbnail) {
    if (thumbnail != nullptr) *thumbnail = nullptr;
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
}

HRESULT CutFrame::CopyPixels(const WICRect* rectangle, UINT width, UINT height, WICPixelFormatGUID* format,
                             WICBitmapTransformOptions transform, UINT stride, UINT bufferSize, BYTE* buffer) {
    const cutload_info& info = decoder_->picture().info;
    // Width and height are the size to scale the whole picture to, not the rectangle's size, so
    // only the picture's own size is accepted.
    if (width != info.width || height != info.height) return E_INVALIDARG;
    if (format == nullptr) return E_INVALIDARG;
    if (*format != GUID_WICPixelFormatBlackWhite) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    unsigned flips = kFlipNone;
    // Quarter turns end here, before the buffer is looked at.
    if (!FlipsOf(transform, &flips)) return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    return Copy(rectangle, flips, stride, bufferSize, buffer);
}

HRESULT CutFrame::GetClosestSize(UINT* width, UINT* height) {
    // Only the picture's own size: the decoder does not scale.
    if (width == nullptr || height == nullptr) return E_INVALIDARG;
    *width = decoder_->picture().info.width;
    *height = decoder_->picture().info.height;
    return S_OK;
}

// The format passed in isn't read: whatever the caller asks for, the answer is the one format
// CopyPixels accepts.
HRESULT CutFrame::GetClosestPixelFormat(WICPixelFormatGUID* format) {
    if (format == nullptr) return E_INVALIDARG;
    *format = GUID_WICPixelFormatBlackWhite;
    return S_OK;
}

// Uses the same FlipsOf as CopyPixels, so the two can't disagree. An unsupported transform is
// still S_OK, with FALSE as the answer.
HRESULT CutFrame::DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) {
    if (supported == nullptr) return E_INVALIDARG;
    unsigned flips = kFlipNone;
    *supported = FlipsOf(transform, &flips) ? TRUE : FALSE;
    return S_OK;
}
