/*
 * Works out row sizes and padding masks from a picture's width, inverts packed rows with them, and
 * refuses sizes beyond the CUT limits.
 */
#include "tools/cutconv/bit_picture.h"

#include <string>

#include "cutload.h"

size_t PictureRowBytes(const BitPicture& picture) { return RowBytesOf(picture.width); }

size_t RowBytesOf(uint32_t width) { return (static_cast<size_t>(width) + 7) / 8; }

uint8_t LastByteMask(uint32_t width) {
    const uint32_t usedBits = width % 8;
    // Width 10 uses 2 bits of its last byte: 0xFF << 6 is 0x3FC0, and the cast keeps 0xC0, the two
    // leftmost pixels.
    return usedBits == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - usedBits));
}

void InvertRows(const uint8_t* from, size_t byteCount, uint32_t width, uint8_t* to) {
    const size_t rowBytes = RowBytesOf(width);
    const uint8_t lastByteMask = LastByteMask(width);
    for (size_t i = 0; i < byteCount; ++i) {
        uint8_t inverted = static_cast<uint8_t>(~from[i]);
        // Inverting turns clear padding bits into set ones, so they are masked off at each row's
        // end. The width may be 0 only when byteCount is 0, since rowBytes is the divisor.
        if (i % rowBytes == rowBytes - 1) inverted &= lastByteMask;
        to[i] = inverted;
    }
}

ConvertResult CheckFitsCut(uint32_t width, uint32_t height) {
    if (width > CUTLOAD_MAX_WIDTH) {
        return Fault(ConvertFault::kTooWide, std::to_string(width) + " pixels wide; a CUT picture is at most " +
                                                 std::to_string(CUTLOAD_MAX_WIDTH) + " pixels wide");
    }
    if (height > CUTLOAD_MAX_HEIGHT) {
        return Fault(ConvertFault::kCannotEncode, std::to_string(height) + " rows; a CUT picture has at most " +
                                                      std::to_string(CUTLOAD_MAX_HEIGHT));
    }
    return ConvertResult();
}
