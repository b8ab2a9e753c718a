// IWICBitmapSourceTransform, which mingw-w64's wincodec.h does not declare:
// as the Windows SDK declares it, methods in the same order.
#ifndef WIC_SERVER_SOURCE_TRANSFORM_H
#define WIC_SERVER_SOURCE_TRANSFORM_H

#include <wincodec.h>

// {3B16811B-6A43-4EC9-B713-3D5A0C13B940}
constexpr IID kIidWicBitmapSourceTransform = {
    0x3B16811B, 0x6A43, 0x4EC9, {0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40}};

// COM clients call these methods by vtable slot, not by name. IUnknown takes slots 0 to 2, so
// CopyPixels is slot 3 and DoesSupportTransform slot 6; moving, adding or removing a method here
// would send calls to the wrong function. The struct carries no IID itself, so QueryInterface code
// has to compare with kIidWicBitmapSourceTransform.
struct IWICBitmapSourceTransform : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rectangle, UINT width, UINT height,
                                                 WICPixelFormatGUID* format,
                                                 WICBitmapTransformOptions transform, UINT stride,
                                                 UINT bufferSize, BYTE* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform,
                                                           BOOL* supported) = 0;
};

#endif
