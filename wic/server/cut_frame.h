// The decoder's one frame: the decoded picture as a 1-bit black-and-white
// bitmap source, with the flips of IWICBitmapSourceTransform (no scaling,
// no quarter turns, no other pixel format: those cost what WIC's own
// scaler and converter cost).
#ifndef WIC_SERVER_CUT_FRAME_H
#define WIC_SERVER_CUT_FRAME_H

#include <wincodec.h>

#include "server/source_transform.h"

class CutDecoder;

class CutFrame final : public IWICBitmapFrameDecode, public IWICBitmapSourceTransform {
public:
    // The frame of an initialized decoder, which it keeps alive.
    static HRESULT Create(CutDecoder* decoder, IWICBitmapFrameDecode** frame);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IWICBitmapSource
    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override;
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override;
    HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override;
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override;
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rectangle, UINT stride, UINT bufferSize,
                                         BYTE* buffer) override;
    // IWICBitmapFrameDecode
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override;
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT count, IWICColorContext** contexts, UINT* actual) override;
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override;
    // IWICBitmapSourceTransform: the rectangle is in the flipped picture.
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rectangle, UINT width, UINT height,
                                         WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                         UINT stride, UINT bufferSize, BYTE* buffer) override;
    HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) override;
    HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) override;
    HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) override;

private:
    explicit CutFrame(CutDecoder* decoder);
    ~CutFrame();
    HRESULT Copy(const WICRect* rectangle, unsigned flips, UINT stride, UINT bufferSize, BYTE* buffer);

    LONG references_ = 1;
    CutDecoder* decoder_;
};

#endif
