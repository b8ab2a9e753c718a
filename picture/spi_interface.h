// The import-filter interface as hosts see it: the argument types, the
// PictureInfo record and the exports of picture/.
//
// The same declarations serve the 32-bit and the 64-bit build: lengths, offsets
// and callback data are pointer-sized (LONG_PTR), flags stay 32-bit.
#ifndef PICTURE_SPI_INTERFACE_H
#define PICTURE_SPI_INTERFACE_H

#include <cstddef>
#include <cstdint>

#include "picture/kernel.h"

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

#endif
