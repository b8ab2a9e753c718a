// The decoder: IWICBitmapDecoder for CUT pictures. Initialize reads the
// stream from its start and decodes the picture once; the one frame then
// copies from the decoded rows. An initialized decoder is never changed
// again, so its frame may be read from any number of threads.
#ifndef WIC_SERVER_CUT_DECODER_H
#define WIC_SERVER_CUT_DECODER_H

#include <wincodec.h>

#include "input/picture_load.h"

class CutDecoder final : public IWICBitmapDecoder {
public:
    // A new decoder, asked for `iid`, as IClassFactory::CreateInstance gives it.
    static HRESULT Create(REFIID iid, void** object);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Says whether the stream holds a picture the decoder takes, from its
    // header alone, and leaves the stream where it was.
    HRESULT STDMETHODCALLTYPE QueryCapability(IStream* stream, DWORD* capability) override;
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions options) override;
    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** info) override;
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override;
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override;
    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** preview) override;
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT count, IWICColorContext** contexts, UINT* actual) override;
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override;
    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frame) override;

    // The picture; only a frame calls this, and a frame exists only once
    // Initialize has succeeded.
    const DecodedPicture& picture() const { return picture_; }

private:
    CutDecoder();
    ~CutDecoder();
    bool IsInitialized();

    LONG references_ = 1;
    SRWLOCK lock_ = SRWLOCK_INIT;  // over initialized_ and picture_ until Initialize succeeds
    bool initialized_ = false;
    DecodedPicture picture_;
};

#endif
