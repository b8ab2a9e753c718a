// A black-and-white picture as the converter holds it between reading and writing.
#ifndef TOOLS_CUTCONV_BIT_PICTURE_H
#define TOOLS_CUTCONV_BIT_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/cutconv/convert_fault.h"

// Top-down rows of RowBytesOf(width) bytes each, eight pixels to a byte, the
// leftmost pixel in the most significant bit. A set bit is white (palette
// entry 1), a clear bit black (entry 0), as in a CUT picture. Bits of a row's
// last byte beyond the width are kept as they were read.
struct BitPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rows;
};

size_t PictureRowBytes(const BitPicture& picture);

// Bytes in one row of that many pixels: width / 8 rounded up.
size_t RowBytesOf(uint32_t width);

// The mask of the bits of a row's last byte that lie inside the width (0xFF
// when the width is a whole number of bytes).
uint8_t LastByteMask(uint32_t width);

// Rows of byteCount bytes in all, each byte inverted (white bits become black
// bits and back) and the bits of each row's last byte beyond the width
// cleared. from and to may be the same.
void InvertRows(const uint8_t* from, size_t byteCount, uint32_t width, uint8_t* to);

// kTooWide or kCannotEncode for a picture read from another format that no
// CUT picture can hold; checked before its rows are allocated.
ConvertResult CheckFitsCut(uint32_t width, uint32_t height);

#endif
