// Decoded 1-bit rows to the 8-bit RGB pixels a pixbuf holds: at full size
// black and white exactly, at any other size the share of white in the area
// each output pixel covers, as a grey. A thumbnail is made this way straight
// from the 1-bit rows, so a tall picture never needs its full-size RGB copy
// (2048 x 65535 pixels would be 400 MB).
#ifndef LOADERS_GDK_PIXBUF_ROWS_TO_RGB_H
#define LOADERS_GDK_PIXBUF_ROWS_TO_RGB_H

#include <cstddef>
#include <cstdint>

// Top-down rows of 1 bit per pixel, leftmost pixel in the high bit, set = white.
struct BitRows {
    const uint8_t* first;
    size_t rowBytes;
    uint32_t width;
    uint32_t height;
};

// Top-down rows of 3 bytes per pixel; only width * 3 bytes of each row are written.
struct RgbPixels {
    uint8_t* first;
    size_t rowStride;
    uint32_t width;
    uint32_t height;
};

// Same width and height: each bit becomes 0,0,0 or 255,255,255.
void ExpandToRgb(const BitRows& rows, const RgbPixels& out);

// Any width and height of at least 1: output pixel (x, y) covers the source
// rectangle [x, x+1) * width/out.width by [y, y+1) * height/out.height, and
// gets 255 times the white share of it, rounded to nearest, a half up.
void AverageToGrey(const BitRows& rows, const RgbPixels& out);

#endif
