// The exports of plugin/: the information strings and the preview entry.
#ifndef PLUGIN_PLUGIN_EXPORTS_H
#define PLUGIN_PLUGIN_EXPORTS_H

#include "picture/spi_interface.h"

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
