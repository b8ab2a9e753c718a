#include "tools/cutconv/bit_picture.h"

#include <string>

#include "cut/cut_format.h"

size_t PictureRowBytes(const BitPicture& picture) {
    return static_cast<size_t>(CutRowBytes(picture.width));
}

uint8_t LastByteMask(uint32_t width) {
    const uint32_t usedBits = width % 8;
    return usedBits == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - usedBits));
}

void InvertRows(const uint8_t* from, size_t byteCount, uint32_t width, uint8_t* to) {
    const size_t rowBytes = static_cast<size_t>(CutRowBytes(width));
    const uint8_t lastByteMask = LastByteMask(width);
    for (size_t i = 0; i < byteCount; ++i) {
        uint8_t inverted = static_cast<uint8_t>(~from[i]);
        if (i % rowBytes == rowBytes - 1) inverted &= lastByteMask;
        to[i] = inverted;
    }
}

ConvertResult CheckFitsCut(uint32_t width, uint32_t height) {
    if (width > kCutMaxWidth) {
        return Fault(ConvertFault::kTooWide,
                     std::to_string(width) + " pixels wide; a CUT picture is at most 2048 pixels wide");
    }
    if (height > 0xFFFF) {
        return Fault(ConvertFault::kCannotEncode, std::to_string(height) + " rows; a CUT picture has at most 65535");
    }
    return ConvertResult();
}
