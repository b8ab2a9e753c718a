// The host's (buffer, length, flags) arguments, turned into a byte range.
//
// File input: buffer names a file (ANSI, or UTF-16 for the W exports) and
// length is the offset of the picture data in it. Memory input: buffer is the
// data and length its size. The low three bits of flags choose.
#ifndef PICTURE_INPUT_SOURCE_H
#define PICTURE_INPUT_SOURCE_H

#include <cstddef>
#include <cstdint>

#include "picture/kernel.h"

enum class NameEncoding { kAnsi, kWide };

struct InputSource {
    bool isFile;
    const void* buffer;     // the file's name, or the picture data
    NameEncoding encoding;  // how a file name is spelled
    LONG_PTR length;        // offset in the file, or size of the data
};

InputSource MakeInputSource(const void* buffer, NameEncoding encoding, LONG_PTR length,
                            unsigned flags);

// The picture data: `size` bytes from `start`.
struct ByteRange {
    const uint8_t* start;
    size_t size;
};

// The range from `offset` to the end of `total` bytes at `base`; false when the
// offset is negative or lies past the end.
bool RangeFromOffset(const uint8_t* base, uint64_t total, LONG_PTR offset, ByteRange* range);

// Opens the input's file for reading, sharing reads only; INVALID_HANDLE_VALUE
// when it cannot be opened.
HANDLE OpenInputFile(const InputSource& input, DWORD attributes);

// A read-only view of a whole file, with the handles that keep it.
struct MappedFile {
    HANDLE file;     // INVALID_HANDLE_VALUE when not open
    HANDLE mapping;  // null when not created
    const uint8_t* view;
    uint64_t size;
};

// Opens, maps and views the input's whole file; false when any step fails.
// Whatever was obtained is kept in *mapped for CloseMappedFile either way.
bool MapInputFile(const InputSource& input, MappedFile* mapped);

// Releases the view, the mapping and the file, each if it was obtained.
void CloseMappedFile(MappedFile* mapped);

#endif
