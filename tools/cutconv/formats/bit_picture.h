// A black-and-white picture as the converter holds it between reading and writing.
#ifndef TOOLS_CUTCONV_FORMATS_BIT_PICTURE_H
#define TOOLS_CUTCONV_FORMATS_BIT_PICTURE_H

#include <cstddef>
#include <cstdint>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/byte_buffer.h"

// Top-down rows of RowBytesOf(width) bytes each, eight pixels to a byte, the
// leftmost pixel in the most significant bit. A set bit is white (palette
// entry 1), a clear bit black (entry 0), as in a CUT picture.
//
// Each row is preceded by one spare byte, so that the rows are already laid
// out as a PNG's filtered rows (a filter-type byte, then the row): the PNG
// writer compresses them in place. Bits of a row's last byte beyond the width
// are kept as they were read; the writers of other formats clear them.
class BitPicture {
public:
    // Makes room for width x height pixels, reusing the memory it has.
    void Reset(uint32_t width, uint32_t height);
    // Makes room for `bytes` (BytesFor) without changing the picture.
    void Reserve(size_t bytes) { buffer_.Reserve(bytes); }
    // The bytes the rows of such a picture take, spare bytes included.
    static size_t BytesFor(uint32_t width, uint32_t height);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    size_t rowBytes() const { return rowBytes_; }
    size_t stride() const { return rowBytes_ + 1; }
    uint8_t* Row(uint32_t row) { return buffer_.data() + row * stride() + 1; }
    const uint8_t* Row(uint32_t row) const { return buffer_.data() + row * stride() + 1; }
    // The spare byte before row 0: the start of height x stride() bytes.
    uint8_t* Lead() { return buffer_.data(); }
    bool empty() const { return width_ == 0 || height_ == 0; }

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    size_t rowBytes_ = 0;
    ByteBuffer buffer_;
};

// Bytes in one row of that many pixels: width / 8 rounded up.
size_t RowBytesOf(uint32_t width);

// The mask of the bits of a row's last byte that lie inside the width (0xFF
// when the width is a whole number of bytes).
uint8_t LastByteMask(uint32_t width);

// Clears the bits beyond the width in every row.
void ClearPadBits(BitPicture* picture);

// One row of `width` pixels, each byte inverted (white bits become black bits
// and back) and the bits of the last byte beyond the width cleared. from and
// to may be the same.
void InvertRow(const uint8_t* from, uint32_t width, uint8_t* to);

// kNoPixels for a picture of width x height that `output` ("a PNG", "an
// output") cannot hold: one without a single pixel.
ConvertResult NoPixelsFault(uint32_t width, uint32_t height, const char* output);

// kTooWide or kCannotEncode for a picture read from another format that no
// CUT picture can hold; checked before its rows are allocated.
ConvertResult CheckFitsCut(uint32_t width, uint32_t height);

#endif
