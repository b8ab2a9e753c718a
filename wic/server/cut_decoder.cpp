/*
 * Loads a picture from a stream under a lock, then gives out frames that read the loaded rows
 * without one. QueryCapability, GetContainerFormat and GetDecoderInfo work on a decoder in any
 * state, while GetFrameCount and GetFrame fail until Initialize has succeeded. Both of these ask
 * IsInitialized first, and that check is what makes the later unlocked reads of picture_ sound.
 * Each decoder also holds the module from constructor to destructor.
 */
#include "server/cut_decoder.h"

#include <new>
#include <utility>

#include "registration/identity.h"
#include "server/cut_frame.h"
#include "server/server_module.h"
#include "server/stream_source.h"
#include "server/wic_results.h"

namespace {

constexpr CLSID kDecoderClsid = CUTLOAD_WIC_DECODER_CLSID;
constexpr GUID kContainerFormat = CUTLOAD_WIC_CONTAINER_FORMAT;

}  // namespace

HRESULT CutDecoder::Create(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The object starts with one reference. QueryInterface adds the caller's, and the Release
    // below drops the first: with a supported iid the count goes 1, 2, 1, and with any other it
    // goes 1, 0 and the decoder is deleted.
    CutDecoder* decoder = new (std::nothrow) CutDecoder();
    if (decoder == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = decoder->QueryInterface(iid, object);
    decoder->Release();
    return result;
}

CutDecoder::CutDecoder() { HoldModule(); }
CutDecoder::~CutDecoder() { ReleaseModule(); }

HRESULT CutDecoder::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IWICBitmapDecoder) {
        *object = static_cast<IWICBitmapDecoder*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CutDecoder::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG CutDecoder::Release() {
    // The decision uses the value returned by the decrement. Reading references_ again could see
    // another thread's change, or memory already freed.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// Takes the lock that Initialize holds while it writes, so a caller that gets true also sees the
// finished picture_.
bool CutDecoder::IsInitialized() {
    AcquireSRWLockShared(&lock_);
    const bool initialized = initialized_;
    ReleaseSRWLockShared(&lock_);
    return initialized;
}

HRESULT CutDecoder::QueryCapability(IStream* stream, DWORD* capability) {
    if (stream == nullptr || capability == nullptr) return E_INVALIDARG;
    *capability = 0;
    ULARGE_INTEGER position;
    HRESULT result = StreamPosition(stream, &position);
    if (FAILED(result)) return result;
    cutload_info info;
    LoadResult header = {LoadFault::kNone, CUTLOAD_OK, 0};
    // If the rewind fails, header keeps its starting value, which reads as success; result must
    // therefore be checked before header is.
    result = RewindStream(stream);
    if (SUCCEEDED(result)) header = ReadPictureHeader(StreamSource(stream), &info);
    // Runs after a failed rewind or header read too, so that the caller's position is put back on
    // those paths as well.
    const HRESULT restored = RestoreStreamPosition(stream, position);
    if (FAILED(result)) return result;
    // A stream that can't be read is an error, but a header the decoder doesn't take is an answer:
    // S_OK with capability 0.
    if (header.fault == LoadFault::kSourceFailed) return ResultOfLoad(header);
    if (FAILED(restored)) return restored;
    // Any picture whose header the decoder takes, it decodes (unless its
    // records are broken, which only the whole picture shows).
    if (header.fault == LoadFault::kNone) *capability = WICBitmapDecoderCapabilityCanDecodeAllImages;
    return S_OK;
}

HRESULT CutDecoder::Initialize(IStream* stream, WICDecodeOptions) {
    if (stream == nullptr) return E_INVALIDARG;
    // Held for the whole load. A second Initialize waits, then gets WINCODEC_ERR_WRONGSTATE if the
    // first one succeeded.
    AcquireSRWLockExclusive(&lock_);
    HRESULT result = WINCODEC_ERR_WRONGSTATE;
    if (!initialized_) {
        result = RewindStream(stream);
        if (SUCCEEDED(result)) {
            // Decoded into a local first, so a failed load leaves picture_ and initialized_ as
            // they were and Initialize may be called again.
            DecodedPicture decoded;
            result = ResultOfLoad(LoadPicture(StreamSource(stream), &decoded));
            if (SUCCEEDED(result)) {
                picture_ = std::move(decoded);
                initialized_ = true;
            }
        }
    }
    ReleaseSRWLockExclusive(&lock_);
    return result;
}

HRESULT CutDecoder::GetContainerFormat(GUID* format) {
    if (format == nullptr) return E_INVALIDARG;
    *format = kContainerFormat;
    return S_OK;
}

HRESULT CutDecoder::GetDecoderInfo(IWICBitmapDecoderInfo** info) {
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    // What the registration says of this decoder, as WIC's factory reads it.
    IWICImagingFactory* factory = nullptr;
    // COM must already be initialized on the calling thread, or this fails and its error is
    // returned.
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result)) return result;
    IWICComponentInfo* component = nullptr;
    result = factory->CreateComponentInfo(kDecoderClsid, &component);
    // Released before the result is checked, so the failing path doesn't leak the factory.
    factory->Release();
    if (FAILED(result)) return result;
    // The caller's reference comes from this QueryInterface; the one on component is dropped
    // whether it succeeds or not.
    result = component->QueryInterface(IID_IWICBitmapDecoderInfo, reinterpret_cast<void**>(info));
    component->Release();
    return result;
}

HRESULT CutDecoder::CopyPalette(IWICPalette*) { return WINCODEC_ERR_PALETTEUNAVAILABLE; }

HRESULT CutDecoder::GetMetadataQueryReader(IWICMetadataQueryReader** reader) {
    if (reader != nullptr) *reader = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
}

HRESULT CutDecoder::GetPreview(IWICBitmapSource** preview) {
    if (preview != nullptr) *preview = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
}

HRESULT CutDecoder::GetColorContexts(UINT, IWICColorContext**, UINT* actual) {
    if (actual != nullptr) *actual = 0;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
}

HRESULT CutDecoder::GetThumbnail(IWICBitmapSource** thumbnail) {
    if (thumbnail != nullptr) *thumbnail = nullptr;
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
}

HRESULT CutDecoder::GetFrameCount(UINT* count) {
    if (count == nullptr) return E_INVALIDARG;
    *count = 0;
    if (!IsInitialized()) return WINCODEC_ERR_NOTINITIALIZED;
    *count = 1;
    return S_OK;
}

HRESULT CutDecoder::GetFrame(UINT index, IWICBitmapFrameDecode** frame) {
    if (frame == nullptr) return E_INVALIDARG;
    *frame = nullptr;
    // A frame reads picture_ without the lock, so none may be created before this check passes.
    if (!IsInitialized()) return WINCODEC_ERR_NOTINITIALIZED;
    if (index != 0) return WINCODEC_ERR_FRAMEMISSING;
    // Each call makes a new frame, and each frame holds its own reference to this decoder.
    return CutFrame::Create(this, frame);
}
