#include "tools/cutconv/formats/thumbnail.h"

#include <algorithm>

void FitWithin(uint32_t width, uint32_t height, uint32_t limit, uint32_t* fitWidth, uint32_t* fitHeight) {
    const uint64_t longer = std::max(width, height);
    if (longer <= limit) {
        *fitWidth = width;
        *fitHeight = height;
        return;
    }
    *fitWidth = std::max<uint32_t>(1, static_cast<uint32_t>((width * uint64_t{limit} + longer / 2) / longer));
    *fitHeight = std::max<uint32_t>(1, static_cast<uint32_t>((height * uint64_t{limit} + longer / 2) / longer));
}

void AverageToGrey(const BitPicture& picture, uint32_t fitWidth, uint32_t fitHeight, std::vector<uint8_t>* grey) {
    const uint32_t width = picture.width();
    const uint32_t height = picture.height();
    // Source column x falls into output column x * fitWidth / width; likewise rows.
    std::vector<uint32_t> columnOf(width);
    std::vector<uint32_t> columnSpan(fitWidth, 0);
    for (uint32_t x = 0; x < width; ++x) {
        columnOf[x] = static_cast<uint32_t>(uint64_t{x} * fitWidth / width);
        ++columnSpan[columnOf[x]];
    }
    grey->assign(static_cast<size_t>(fitWidth) * fitHeight, 0);
    std::vector<uint32_t> whites(fitWidth);
    uint32_t y = 0;
    for (uint32_t out = 0; out < fitHeight; ++out) {
        std::fill(whites.begin(), whites.end(), 0);
        uint32_t rows = 0;
        for (; y < height && uint64_t{y} * fitHeight / height == out; ++y, ++rows) {
            const uint8_t* row = picture.Row(y);
            for (uint32_t x = 0; x < width; ++x) whites[columnOf[x]] += (row[x / 8] >> (7 - x % 8)) & 1;
        }
        for (uint32_t x = 0; x < fitWidth; ++x) {
            const uint64_t covered = uint64_t{rows} * columnSpan[x];
            (*grey)[static_cast<size_t>(out) * fitWidth + x] =
                static_cast<uint8_t>((255 * uint64_t{whites[x]} + covered / 2) / covered);
        }
    }
}

void GreyToBits(const std::vector<uint8_t>& grey, uint32_t width, uint32_t height, BitPicture* picture) {
    picture->Reset(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = picture->Row(y);
        std::fill(row, row + picture->rowBytes(), 0);
        for (uint32_t x = 0; x < width; ++x) {
            if (grey[static_cast<size_t>(y) * width + x] >= 128) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
}
