// The copy of a rectangle of a decoded picture into a caller's buffer, as
// WIC's CopyPixels asks for it, with no platform types.
//
// Pixels stay one bit each, the leftmost in the most significant bit, a set
// bit white: the rows of the picture and of the copy have one layout. A
// rectangle may start at any pixel, inside a byte too: each copied row then
// starts at the top bit of its first byte. Bits past the rectangle's width
// in a row's last byte are written as 0; bytes between the end of a row and
// the next stride are left as they were.
//
// With flips, the rectangle is taken from the flipped picture: flipped
// horizontally, the rectangle's first pixel is the source row's pixel
// (width - 1 - x); flipped vertically, its first row is the source row
// (height - 1 - y). Both flips are a half turn.
#ifndef WIC_INPUT_PIXEL_COPY_H
#define WIC_INPUT_PIXEL_COPY_H

#include <cstddef>
#include <cstdint>

// A picture's rows: top row first, `rowBytes` bytes apart.
struct PictureRows {
    const uint8_t* rows;
    uint32_t width;
    uint32_t height;
    size_t rowBytes;
};

// As WIC's WICRect.
struct PixelRectangle {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

enum PixelFlip : unsigned {
    kFlipNone = 0,
    kFlipHorizontal = 1,
    kFlipVertical = 2,
};

enum class CopyFault {
    kNone,
    kNoBuffer,       // a null buffer
    kOutside,        // the rectangle is not all inside the picture (or has a negative side)
    kShortStride,    // the stride is shorter than a row of the rectangle
    kShortBuffer,    // the buffer is shorter than the rows at that stride
};

// The bytes one row of a rectangle `width` pixels wide takes.
inline size_t CopyRowBytes(uint32_t width) { return (size_t{width} + 7) / 8; }

// Checks a copy in this order: buffer, rectangle, stride, buffer size. A
// rectangle of width or height 0 inside the picture is a copy of nothing.
CopyFault CheckPixelCopy(uint32_t pictureWidth, uint32_t pictureHeight, const PixelRectangle& rectangle,
                         uint32_t stride, uint32_t bufferSize, const void* buffer);

// Copies a rectangle that CheckPixelCopy accepted, `flips` (PixelFlip bits)
// applied: row r of the rectangle to buffer + r * stride.
void CopyPixelRectangle(const PictureRows& picture, const PixelRectangle& rectangle, unsigned flips,
                        uint8_t* buffer, uint32_t stride);

// `count` bits of `row` from bit `firstBit` on (bit 0: the top bit of the
// first byte) into CopyRowBytes(count) bytes at `out`, the first at out's top
// bit, the bits past `count` 0. Reads only the bytes that hold those bits.
void CopyBitSpan(const uint8_t* row, size_t firstBit, uint32_t count, uint8_t* out);

#endif
