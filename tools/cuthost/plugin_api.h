// An import-filter plug-in as a host sees it: the module, its exports looked
// up by name, and one call of each kind through either the plain (ANSI) or the
// Unicode exports. The plain path never touches the Unicode exports, so it
// works with plug-ins that have none.
#ifndef TOOLS_CUTHOST_PLUGIN_API_H
#define TOOLS_CUTHOST_PLUGIN_API_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/spi_interface.h"

typedef int(SPI_CALL* GetPluginInfoFunction)(int index, LPSTR buffer, int bufferLength);
typedef int(SPI_CALL* IsSupportedFunction)(LPCSTR name, const void* head);
typedef int(SPI_CALL* GetPictureInfoFunction)(LPCSTR buffer, LONG_PTR length, unsigned flags, PictureInfo* info);
typedef int(SPI_CALL* GetPictureFunction)(LPCSTR buffer, LONG_PTR length, unsigned flags, HLOCAL* infoOut,
                                          HLOCAL* bitsOut, SpiProgressCallback progress, LONG_PTR callbackData);

typedef int(SPI_CALL* GetPluginInfoWFunction)(int index, LPWSTR buffer, int bufferLength);
typedef int(SPI_CALL* IsSupportedWFunction)(LPCWSTR name, const void* head);
typedef int(SPI_CALL* GetPictureInfoWFunction)(LPCWSTR buffer, LONG_PTR length, unsigned flags, PictureInfo* info);
typedef int(SPI_CALL* GetPictureWFunction)(LPCWSTR buffer, LONG_PTR length, unsigned flags, HLOCAL* infoOut,
                                           HLOCAL* bitsOut, SpiProgressCallback progress, LONG_PTR callbackData);

// Flags for memory input: any of the low three bits set.
constexpr unsigned kMemoryInputFlags = 1;

// Hosts read each information string into a buffer of this many characters.
constexpr int kPluginInfoBufferLength = 256;

struct Plugin {
    HMODULE module;
    bool wide;  // ask through the Unicode exports
    GetPluginInfoFunction getPluginInfo;
    IsSupportedFunction isSupported;
    GetPictureInfoFunction getPictureInfo;
    GetPictureFunction getPicture;
    GetPluginInfoWFunction getPluginInfoW;
    IsSupportedWFunction isSupportedW;
    GetPictureInfoWFunction getPictureInfoW;
    GetPictureWFunction getPictureW;
};

// A file to open, named for both kinds of export. ansiName is empty when the
// name has no exact spelling in the ANSI code page.
struct PictureFile {
    std::wstring wideName;
    std::string ansiName;
};

// Looks up the four exports of the chosen kind by name. On failure *missing is
// the first name not found.
bool FindPluginExports(HMODULE module, bool wide, Plugin* plugin, const char** missing);

// Information string `index`, read into a buffer of kPluginInfoBufferLength,
// in UTF-8; *count is what the export returned.
std::string ReadPluginInfo(const Plugin& plugin, int index, int* count);

int AskIsSupported(const Plugin& plugin, const PictureFile& file, const uint8_t* head);

// File input at offset 0 when memory is null, else memory input over *memory.
int AskPictureInfo(const Plugin& plugin, const PictureFile& file, const std::vector<uint8_t>* memory,
                   PictureInfo* info);
int AskPicture(const Plugin& plugin, const PictureFile& file, const std::vector<uint8_t>* memory, HLOCAL* infoOut,
               HLOCAL* bitsOut);

#endif
