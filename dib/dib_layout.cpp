/*
 * Writes the info block of a one-bit DIB byte by byte, low byte first, so the layout is the same
 * on any CPU. WriteDibFixedFields clears the whole block and so has to run before
 * WriteDibPictureSize, which fills in the fields that depend on the picture.
 */
#include "dib/dib_layout.h"

#include <cstring>

namespace {
void PutLittle16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void PutLittle32(uint8_t* at, uint32_t value) {
    PutLittle16(at, value);
    PutLittle16(at + 2, value >> 16);
}
}  // namespace

// Rounds up to whole 32-bit words: width 33 gives 64 / 32 * 4 = 8 bytes.
size_t DibStride(uint32_t width) { return (static_cast<size_t>(width) + 31) / 32 * 4; }

uint64_t DibImageSize(uint32_t width, uint32_t height) {
    return static_cast<uint64_t>(height) * DibStride(width);
}

void WriteDibFixedFields(uint8_t* info) {
    std::memset(info, 0, kDibInfoBlockSize);
    PutLittle32(info + 0, kDibInfoHeaderSize);  // biSize
    PutLittle16(info + 12, 1);                  // biPlanes
    PutLittle16(info + 14, 1);                  // biBitCount
    PutLittle32(info + 32, 2);                  // biClrUsed
    PutLittle32(info + 36, 2);                  // biClrImportant
    // palette entry 0 stays black (0, 0, 0, 0); entry 1 is white
    info[44] = 255;  // blue
    info[45] = 255;  // green
    info[46] = 255;  // red
}

void WriteDibPictureSize(uint8_t* info, uint32_t width, uint32_t height) {
    PutLittle32(info + 4, width);
    PutLittle32(info + 8, height);
    // The cast loses nothing for 16-bit sizes: 65535 rows of 8192 bytes make 536862720.
    PutLittle32(info + 20, static_cast<uint32_t>(DibImageSize(width, height)));
}
