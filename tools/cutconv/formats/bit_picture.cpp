/*
 * Works out how many bytes a picture's rows take, clears or keeps the bits past its width, and
 * words the refusals for pictures without pixels or too large for CUT. The row length comes from
 * RowBytesOf throughout and the two row helpers share LastByteMask, so a change to the bit layout
 * belongs in those two.
 */
#include "tools/cutconv/formats/bit_picture.h"

#include <string>

#include "cutload.h"

void BitPicture::Reset(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
    rowBytes_ = RowBytesOf(width);
    // stride() reads rowBytes_, so the row length must be set first.
    buffer_.Reserve(stride() * height);
}

size_t BitPicture::BytesFor(uint32_t width, uint32_t height) { return (RowBytesOf(width) + 1) * height; }

size_t RowBytesOf(uint32_t width) { return (static_cast<size_t>(width) + 7) / 8; }

uint8_t LastByteMask(uint32_t width) {
    const uint32_t usedBits = width % 8;
    // A width of 13 uses 5 bits of its second byte: 0xFF << 3, cut to a byte, is 0xF8.
    return usedBits == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - usedBits));
}

void ClearPadBits(BitPicture* picture) {
    const uint8_t mask = LastByteMask(picture->width());
    // A width of 0 also gives 0xFF and ends here, so rowBytes() - 1 below cannot wrap.
    if (mask == 0xFF || picture->empty()) return;
    const size_t last = picture->rowBytes() - 1;
    for (uint32_t r = 0; r < picture->height(); ++r) picture->Row(r)[last] &= mask;
}

void InvertRow(const uint8_t* from, uint32_t width, uint8_t* to) {
    const size_t rowBytes = RowBytesOf(width);
    for (size_t i = 0; i < rowBytes; ++i) to[i] = static_cast<uint8_t>(~from[i]);
    if (rowBytes != 0) to[rowBytes - 1] &= LastByteMask(width);
}

ConvertResult NoPixelsFault(uint32_t width, uint32_t height, const char* output) {
    return Fault(ConvertFault::kNoPixels, std::to_string(width) + " x " + std::to_string(height) + " pixels; " +
                                              output + " needs at least one");
}

ConvertResult CheckFitsCut(uint32_t width, uint32_t height) {
    // Width goes first: a picture over both limits is reported as kTooWide.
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
