// The import-filter interface as hosts and plug-ins both see it: the
// argument types, the PictureInfo record, the result codes and every export.
// It knows nothing of the CUT format: a host of any plug-in (tools/cuthost)
// needs this header alone.
//
// The same declarations serve the 32-bit and the 64-bit build: lengths, offsets
// and callback data are pointer-sized (LONG_PTR), flags stay 32-bit.
#ifndef PROTOCOL_SPI_INTERFACE_H
#define PROTOCOL_SPI_INTERFACE_H

#include <cstddef>
#include <cstdint>

// The kernel's types: Windows' own, or those of the native stand-in.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "standin/kernel_standin.h"
#endif

#ifdef _WIN32
#define SPI_CALL __stdcall
#else
#define SPI_CALL
#endif

#define SPI_EXPORT extern "C"

// The progress callback hosts pass; this plug-in accepts it and never calls it.
typedef int(SPI_CALL* SpiProgressCallback)(int done, int total, LONG_PTR data);

// The host's picture information record: packed without alignment gaps. Hosts
// of the 64-bit interface keep two pad bytes before the handle.
#pragma pack(push, 1)
struct PictureInfo {
    int32_t left;
    int32_t top;
    uint32_t width;
    uint32_t height;
    uint16_t horizontalDensity;
    uint16_t verticalDensity;
    int16_t bitsPerPixel;
#if UINTPTR_MAX > 0xFFFFFFFFu
    uint8_t padBeforeText[2];
#endif
    HLOCAL text;
};
#pragma pack(pop)

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(offsetof(PictureInfo, text) == 24 && sizeof(PictureInfo) == 32,
              "64-bit PictureInfo: handle at 24, 32 bytes");
#else
static_assert(offsetof(PictureInfo, text) == 22 && sizeof(PictureInfo) == 26,
              "32-bit PictureInfo: handle at 22, 26 bytes");
#endif

// The low three bits of flags: zero for file input, else memory input.
constexpr unsigned kInputKindMask = 7;

// What the exports return: a small closed set.
enum ResultCode : int32_t {
    kResultSuccess = 0,
    kResultNotImplemented = -1,  // GetPreview
    kResultNotCutPicture = 2,    // signature mismatch, or a picture this plug-in cannot read
    kResultBrokenData = 3,       // a row record is malformed or runs past the end
    kResultOutOfMemory = 4,      // a result block cannot be allocated
    kResultMemoryError = 5,      // the file cannot be opened, mapped or viewed
    kResultFileReadError = 6,    // the file cannot be opened or read
    kResultInternalError = 8,    // fewer than 64 bytes of data, or a null pointer
};

// A short English description of a result code, for hosts' and tools' output.
inline const char* ResultCodeMeaning(int32_t code) {
    switch (code) {
        case kResultSuccess: return "success";
        case kResultNotImplemented: return "function not implemented";
        case kResultNotCutPicture: return "not a CUT picture";
        case kResultBrokenData: return "broken data";
        case kResultOutOfMemory: return "out of memory";
        case kResultMemoryError: return "memory error (the file cannot be viewed)";
        case kResultFileReadError: return "file read error";
        case kResultInternalError: return "internal error (fewer than 64 bytes of data)";
    }
    return "unknown result code";
}

// The exports that read pictures (picture/).
SPI_EXPORT int SPI_CALL IsSupported(LPCSTR name, const void* head);
SPI_EXPORT int SPI_CALL GetPictureInfo(LPCSTR buffer, LONG_PTR length, unsigned flags,
                                       PictureInfo* info);
SPI_EXPORT int SPI_CALL GetPicture(LPCSTR buffer, LONG_PTR length, unsigned flags,
                                   HLOCAL* infoOut, HLOCAL* bitsOut,
                                   SpiProgressCallback progress, LONG_PTR callbackData);

// The same, with file names in UTF-16, opened with CreateFileW so that paths
// outside the ANSI code page work. Memory input is unchanged: buffer is the data.
SPI_EXPORT int SPI_CALL IsSupportedW(LPCWSTR name, const void* head);
SPI_EXPORT int SPI_CALL GetPictureInfoW(LPCWSTR buffer, LONG_PTR length, unsigned flags,
                                        PictureInfo* info);
SPI_EXPORT int SPI_CALL GetPictureW(LPCWSTR buffer, LONG_PTR length, unsigned flags,
                                    HLOCAL* infoOut, HLOCAL* bitsOut,
                                    SpiProgressCallback progress, LONG_PTR callbackData);

// The information strings and the preview entry (plugin/).
SPI_EXPORT int SPI_CALL GetPluginInfo(int index, LPSTR buffer, int bufferLength);
SPI_EXPORT int SPI_CALL GetPreview(LPCSTR buffer, LONG_PTR length, unsigned flags,
                                   HLOCAL* infoOut, HLOCAL* bitsOut,
                                   SpiProgressCallback progress, LONG_PTR callbackData);

// The same strings in UTF-16, counted in characters; GetPreviewW is not implemented either.
SPI_EXPORT int SPI_CALL GetPluginInfoW(int index, LPWSTR buffer, int bufferLength);
SPI_EXPORT int SPI_CALL GetPreviewW(LPCWSTR buffer, LONG_PTR length, unsigned flags,
                                    HLOCAL* infoOut, HLOCAL* bitsOut,
                                    SpiProgressCallback progress, LONG_PTR callbackData);

#endif
