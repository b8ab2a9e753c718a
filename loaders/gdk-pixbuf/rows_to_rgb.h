// Pixels into the 8-bit RGB a pixbuf holds: decoded 1-bit rows at full size,
// black and white exactly; and, at any other size, the greys libcutload's
// cutload_scale_to_grey wrote into the pixbuf's own rows, widened there. A thumbnail is made straight from the 1-bit rows, so a tall picture
// never needs its full-size RGB copy (2048 x 65535 pixels would be 400 MB).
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

// Each row of `pixels` holds width greys, one byte each, in its last third
// (from byte 2 * width on): they become width RGB pixels of that grey in the
// same row. Width and height of at least 1.
void WidenGreyToRgb(const RgbPixels& pixels);

#endif
