// The host's own file work: the head it shows IsSupported, the whole file for
// memory input, and the name of the .bmp file it writes. Names are UTF-16 so
// that any folder works, whichever exports the plug-in is asked through.
#ifndef TOOLS_CUTHOST_HOST_FILES_H
#define TOOLS_CUTHOST_HOST_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Hosts pass IsSupported this many bytes, zero past the end of a short file.
constexpr size_t kHostHeadSize = 2048;

// Fills head (kHostHeadSize bytes) with the file's first bytes and zeros after
// them. On failure head is all zero and *error holds GetLastError.
bool ReadFileHead(const std::wstring& path, std::vector<uint8_t>* head, unsigned long* error);

// The whole file, for memory input. A file this process cannot hold gives
// false with ERROR_NOT_ENOUGH_MEMORY.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* data, unsigned long* error);

// 32 or 64 for a Windows module of that architecture, 0 for anything else.
int ModuleBits(const std::wstring& path);

// Makes the folder and every missing folder above it; false with *error
// (GetLastError) when one cannot be made.
bool MakeFolders(const std::wstring& path, unsigned long* error);

// DIR/NAME.bmp for input .../NAME.EXT, with DIR's own kind of separator.
std::wstring BmpPathFor(const std::wstring& outDir, const std::wstring& inputPath);

#endif
