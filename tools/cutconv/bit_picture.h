// A black-and-white picture as the converter holds it between reading and writing.
#ifndef TOOLS_CUTCONV_BIT_PICTURE_H
#define TOOLS_CUTCONV_BIT_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Top-down rows of CutRowBytes(width) bytes each, eight pixels to a byte, the
// leftmost pixel in the most significant bit. A set bit is white (palette
// entry 1), a clear bit black (entry 0), as in a CUT picture. Bits of a row's
// last byte beyond the width are kept as they were read.
struct BitPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rows;
};

size_t PictureRowBytes(const BitPicture& picture);

// The mask of the bits of a row's last byte that lie inside the width (0xFF
// when the width is a whole number of bytes).
uint8_t LastByteMask(uint32_t width);

#endif
