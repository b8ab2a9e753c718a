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

// Memory input as a range; a negative length counts as no bytes at all.
ByteRange MemoryRange(const InputSource& input);

// Opens the input's file for reading, sharing reads only; INVALID_HANDLE_VALUE
// when it cannot be opened or there is no name.
HANDLE OpenInputFile(const InputSource& input, DWORD attributes);

// Moves the file's position to `offset`; false when it cannot be reached.
// The offset may exceed 32 bits: the high word goes too, and only the last
// error tells a failure from a position whose low word is all ones.
bool SeekInputFile(HANDLE file, uint64_t offset);

enum class WindowResult {
    kReady,       // the range holds the picture data (at least 64 bytes of it)
    kCannotView,  // the file cannot be opened, measured, read, mapped or viewed, or is empty
    kBadOffset,   // a negative offset, one past the end, or fewer than 64 bytes after it
};

// Windows of at most this many bytes are read into a block of their own;
// larger ones are mapped. A mapping costs more than a read of a small file
// (under Wine about 215 us for map, view and unmap against 92 us for open,
// read and close), while a read of a large one costs more than its view
// (reading 1.9 MB whole took 1.9 times its view).
constexpr size_t kReadWindowUpTo = size_t{1} << 20;

// The part of a file that can hold the picture: from the offset to at most
// CUTLOAD_MAX_DATA_SIZE bytes past it, clipped at the end of the file. A
// picture never needs more, and a 32-bit process could not view a whole big
// file. Up to kReadWindowUpTo bytes it is read into a local block (or, when
// no block can be had, viewed after all); beyond that it is a read-only
// view. Releases its block, view, mapping and file when it goes.
class PictureWindow {
public:
    PictureWindow() = default;
    ~PictureWindow();
    PictureWindow(const PictureWindow&) = delete;
    PictureWindow& operator=(const PictureWindow&) = delete;

    WindowResult Open(const InputSource& input);
    ByteRange data() const { return data_; }

private:
    WindowResult Read(uint64_t offset, size_t size);
    WindowResult View(uint64_t offset, size_t size);

    HANDLE file_ = INVALID_HANDLE_VALUE;
    HLOCAL block_ = nullptr;
    void* blockBytes_ = nullptr;  // block_ while locked
    HANDLE mapping_ = nullptr;
    const void* view_ = nullptr;
    ByteRange data_ = {nullptr, 0};
};

#endif
