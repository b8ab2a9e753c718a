#include "loaders/gdk-pixbuf/rows_to_rgb.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// The 24 bytes of RGB that the 8 pixels of each byte value give.
struct ByteExpansion {
    std::array<std::array<uint8_t, 24>, 256> pixels;
    constexpr ByteExpansion() : pixels() {
        for (int value = 0; value < 256; ++value) {
            for (int bit = 0; bit < 8; ++bit) {
                const uint8_t level = (value & (0x80 >> bit)) != 0 ? 255 : 0;
                for (int channel = 0; channel < 3; ++channel) pixels[value][bit * 3 + channel] = level;
            }
        }
    }
};
constexpr ByteExpansion kExpansion;

bool IsWhite(const uint8_t* row, uint64_t x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

// White pixels among x = first .. last - 1 of a row.
uint64_t CountWhite(const uint8_t* row, uint64_t first, uint64_t last) {
    uint64_t count = 0;
    while (first < last && (first & 7) != 0) count += IsWhite(row, first++);
    while (first + 8 <= last) {
        count += static_cast<uint64_t>(__builtin_popcount(row[first >> 3]));
        first += 8;
    }
    while (first < last) count += IsWhite(row, first++);
    return count;
}

// The picture's lengths in "units": along an axis of n source pixels mapped to
// m output pixels, source pixel i spans [i*m, (i+1)*m) units and output pixel
// j spans [j*n, (j+1)*n), so every overlap is a whole number of units and an
// output pixel always covers n of them.
//
// One source row's white, weighted by its overlap with each output column.
void WeighRow(const uint8_t* row, uint64_t width, uint64_t outWidth, std::vector<uint64_t>* columns) {
    for (uint64_t j = 0; j < outWidth; ++j) {
        const uint64_t start = j * width;
        const uint64_t end = start + width;
        const uint64_t firstPixel = start / outWidth;
        const uint64_t lastPixel = (end - 1) / outWidth;
        uint64_t white;
        if (firstPixel == lastPixel) {
            white = IsWhite(row, firstPixel) ? width : 0;
        } else {
            white = (IsWhite(row, firstPixel) ? (firstPixel + 1) * outWidth - start : 0) +
                    outWidth * CountWhite(row, firstPixel + 1, lastPixel) +
                    (IsWhite(row, lastPixel) ? end - lastPixel * outWidth : 0);
        }
        (*columns)[j] = white;
    }
}

}  // namespace

void ExpandToRgb(const BitRows& rows, const RgbPixels& out) {
    const size_t wholeBytes = rows.width / 8;
    const size_t tailPixels = rows.width % 8;
    for (uint32_t y = 0; y < rows.height; ++y) {
        const uint8_t* bits = rows.first + y * rows.rowBytes;
        uint8_t* pixel = out.first + y * out.rowStride;
        for (size_t i = 0; i < wholeBytes; ++i, pixel += 24) std::memcpy(pixel, kExpansion.pixels[bits[i]].data(), 24);
        if (tailPixels != 0) std::memcpy(pixel, kExpansion.pixels[bits[wholeBytes]].data(), tailPixels * 3);
    }
}

void AverageToGrey(const BitRows& rows, const RgbPixels& out) {
    const uint64_t width = rows.width, height = rows.height;
    const uint64_t outWidth = out.width, outHeight = out.height;
    // Every output pixel covers width * height square units.
    const uint64_t area = width * height;
    std::vector<uint64_t> rowWhite(outWidth);
    std::vector<uint64_t> areaWhite(outWidth);
    for (uint64_t y = 0; y < outHeight; ++y) {
        std::fill(areaWhite.begin(), areaWhite.end(), 0);
        const uint64_t start = y * height;
        const uint64_t end = start + height;
        const uint64_t firstRow = start / outHeight;
        const uint64_t lastRow = (end - 1) / outHeight;
        for (uint64_t r = firstRow; r <= lastRow; ++r) {
            const uint64_t overlap = std::min(end, (r + 1) * outHeight) - std::max(start, r * outHeight);
            WeighRow(rows.first + r * rows.rowBytes, width, outWidth, &rowWhite);
            for (uint64_t j = 0; j < outWidth; ++j) areaWhite[j] += overlap * rowWhite[j];
        }
        uint8_t* pixel = out.first + y * out.rowStride;
        for (uint64_t j = 0; j < outWidth; ++j, pixel += 3) {
            const uint8_t grey = static_cast<uint8_t>((areaWhite[j] * 255 + area / 2) / area);
            pixel[0] = pixel[1] = pixel[2] = grey;
        }
    }
}
