#include "loaders/gdk-pixbuf/rows_to_rgb.h"

#include <array>
#include <cstring>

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

void WidenGreyToRgb(const RgbPixels& pixels) {
    const size_t width = pixels.width;
    for (uint32_t y = 0; y < pixels.height; ++y) {
        uint8_t* row = pixels.first + y * pixels.rowStride;
        const uint8_t* greys = row + 2 * width;
        // From the left: pixel x's bytes end at 3x + 3, never past grey x + 1
        // (at 2 * width + x + 1). Four bytes a pixel, the fourth the next
        // pixel's first, save for the last pixel, whose row may end there.
        for (size_t x = 0; x + 1 < width; ++x) {
            const uint32_t four = greys[x] * 0x01010101u;
            std::memcpy(row + 3 * x, &four, sizeof four);
        }
        uint8_t* last = row + 3 * (width - 1);
        last[0] = last[1] = last[2] = greys[width - 1];
    }
}
