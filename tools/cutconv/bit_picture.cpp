#include "tools/cutconv/bit_picture.h"

#include "cut/cut_format.h"

size_t PictureRowBytes(const BitPicture& picture) {
    return static_cast<size_t>(CutRowBytes(picture.width));
}

uint8_t LastByteMask(uint32_t width) {
    const uint32_t usedBits = width % 8;
    return usedBits == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - usedBits));
}
