#include "input/pixel_copy.h"

#include <cstring>

#include "cutload.h"

namespace {

uint8_t ReverseBits(uint8_t byte) {
    byte = static_cast<uint8_t>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = static_cast<uint8_t>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    return static_cast<uint8_t>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

void ClearBitsPastCount(uint32_t count, uint8_t* out) {
    const unsigned used = count % 8;
    if (used != 0) out[CopyRowBytes(count) - 1] &= static_cast<uint8_t>(0xFF << (8 - used));
}

// The span read from its last pixel back to its first.
void CopyBitSpanReversed(const uint8_t* row, size_t firstBit, uint32_t count, uint8_t* out) {
    uint8_t span[CUTLOAD_MAX_ROW_BYTES];
    uint8_t reversed[CUTLOAD_MAX_ROW_BYTES];
    CopyBitSpan(row, firstBit, count, span);
    const size_t bytes = CopyRowBytes(count);
    for (size_t i = 0; i < bytes; ++i) reversed[i] = ReverseBits(span[bytes - 1 - i]);
    // The span's zero bits past `count` now lead: the pixels start after them.
    CopyBitSpan(reversed, bytes * 8 - count, count, out);
}

}  // namespace

void CopyBitSpan(const uint8_t* row, size_t firstBit, uint32_t count, uint8_t* out) {
    if (count == 0) return;
    const uint8_t* from = row + firstBit / 8;
    const unsigned shift = firstBit % 8;
    const size_t outBytes = CopyRowBytes(count);
    if (shift == 0) {
        std::memcpy(out, from, outBytes);
    } else {
        // The source byte after the last output byte's first one is read only
        // when it holds one of the span's bits.
        const size_t lastFrom = (shift + size_t{count} - 1) / 8;
        for (size_t i = 0; i < outBytes; ++i) {
            unsigned bits = static_cast<unsigned>(from[i]) << shift;
            if (i + 1 <= lastFrom) bits |= from[i + 1] >> (8 - shift);
            out[i] = static_cast<uint8_t>(bits);
        }
    }
    ClearBitsPastCount(count, out);
}

CopyFault CheckPixelCopy(uint32_t pictureWidth, uint32_t pictureHeight, const PixelRectangle& rectangle,
                         uint32_t stride, uint32_t bufferSize, const void* buffer) {
    if (buffer == nullptr) return CopyFault::kNoBuffer;
    // In 64 bits: no sum of two 32-bit numbers wraps.
    const int64_t x = rectangle.x, y = rectangle.y, width = rectangle.width, height = rectangle.height;
    if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > int64_t{pictureWidth} ||
        y + height > int64_t{pictureHeight})
        return CopyFault::kOutside;
    if (width == 0 || height == 0) return CopyFault::kNone;
    const uint64_t rowBytes = CopyRowBytes(static_cast<uint32_t>(width));
    if (stride < rowBytes) return CopyFault::kShortStride;
    const uint64_t needed = uint64_t{stride} * static_cast<uint64_t>(height - 1) + rowBytes;
    if (bufferSize < needed) return CopyFault::kShortBuffer;
    return CopyFault::kNone;
}

void CopyPixelRectangle(const PictureRows& picture, const PixelRectangle& rectangle, unsigned flips,
                        uint8_t* buffer, uint32_t stride) {
    if (rectangle.width <= 0 || rectangle.height <= 0) return;
    const uint32_t width = static_cast<uint32_t>(rectangle.width);
    const bool horizontal = (flips & kFlipHorizontal) != 0;
    const bool vertical = (flips & kFlipVertical) != 0;
    // Whole rows of whole bytes into rows of the same length: one copy.
    if (flips == kFlipNone && rectangle.x == 0 && width == picture.width && width % 8 == 0 &&
        stride == picture.rowBytes) {
        std::memcpy(buffer, picture.rows + static_cast<size_t>(rectangle.y) * picture.rowBytes,
                    static_cast<size_t>(rectangle.height) * picture.rowBytes);
        return;
    }
    // The pixels a flipped rectangle covers are the mirror image of it.
    const size_t firstBit = horizontal ? picture.width - static_cast<size_t>(rectangle.x) - width
                                       : static_cast<size_t>(rectangle.x);
    for (int32_t r = 0; r < rectangle.height; ++r) {
        const size_t row = vertical ? picture.height - 1 - static_cast<size_t>(rectangle.y + r)
                                    : static_cast<size_t>(rectangle.y + r);
        const uint8_t* source = picture.rows + row * picture.rowBytes;
        uint8_t* out = buffer + static_cast<size_t>(r) * stride;
        if (horizontal) {
            CopyBitSpanReversed(source, firstBit, width, out);
        } else {
            CopyBitSpan(source, firstBit, width, out);
        }
    }
}
