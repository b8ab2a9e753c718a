#include "tests/support/reference_average.h"

#include <algorithm>

std::vector<uint8_t> ReferenceGreyAverage(const uint8_t* rows, size_t rowStep, uint32_t width, uint32_t height,
                                          uint32_t outWidth, uint32_t outHeight) {
    // In units of 1 / (outWidth x outHeight) of a source pixel: source pixel
    // (sx, sy) spans [sx * outWidth, (sx + 1) * outWidth) by
    // [sy * outHeight, (sy + 1) * outHeight), output pixel (x, y) spans
    // [x * width, (x + 1) * width) by [y * height, (y + 1) * height), and
    // every overlap is a whole number of units.
    const auto overlap = [](uint64_t first, uint64_t last, uint64_t from, uint64_t to) -> uint64_t {
        return std::min(last, to) > std::max(first, from) ? std::min(last, to) - std::max(first, from) : 0;
    };
    const uint64_t area = uint64_t{width} * height;
    std::vector<uint8_t> grey;
    grey.reserve(size_t{outWidth} * outHeight);
    for (uint64_t y = 0; y < outHeight; ++y) {
        const uint64_t top = y * height, bottom = top + height;
        for (uint64_t x = 0; x < outWidth; ++x) {
            const uint64_t left = x * width, right = left + width;
            uint64_t white = 0;
            for (uint64_t sy = top / outHeight; sy < height && sy * outHeight < bottom; ++sy) {
                const uint64_t coverY = overlap(sy * outHeight, (sy + 1) * outHeight, top, bottom);
                const uint8_t* row = rows + sy * rowStep;
                for (uint64_t sx = left / outWidth; sx < width && sx * outWidth < right; ++sx) {
                    if ((row[sx / 8] & (0x80 >> (sx % 8))) != 0)
                        white += coverY * overlap(sx * outWidth, (sx + 1) * outWidth, left, right);
                }
            }
            // 255 times the white share, to the nearest level; a half goes up.
            grey.push_back(static_cast<uint8_t>((2 * 255 * white + area) / (2 * area)));
        }
    }
    return grey;
}
