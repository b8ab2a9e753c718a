#include "tools/cutconv/formats/thumbnail.h"

#include <algorithm>
#include <cstddef>

#include "cutload.h"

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
    grey->assign(static_cast<size_t>(fitWidth) * fitHeight, 0);
    // The same averages as the desktop loaders' thumbnails. Every picture
    // cutconv holds is one libcutload scales: at most 2048 x 65535 pixels,
    // checked when it was read, and never without pixels here.
    cutload_scale_to_grey(picture.Row(0), static_cast<ptrdiff_t>(picture.stride()), picture.width(), picture.height(),
                          grey->data(), static_cast<ptrdiff_t>(fitWidth), fitWidth, fitHeight);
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
