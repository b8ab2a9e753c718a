// Scaling a picture down to fit a square, for thumbnails (--size N).
#ifndef TOOLS_CUTCONV_FORMATS_THUMBNAIL_H
#define TOOLS_CUTCONV_FORMATS_THUMBNAIL_H

#include <cstdint>
#include <vector>

#include "tools/cutconv/formats/bit_picture.h"

// The largest size of the picture's shape within limit x limit, at least
// 1 x 1; the picture's own size when it fits already (never enlarged).
void FitWithin(uint32_t width, uint32_t height, uint32_t limit, uint32_t* fitWidth, uint32_t* fitHeight);

// Each pixel of the smaller picture is the area average of the pixels it
// covers, as grey: 0 black to 255 white, a source pixel counted by the share
// of it inside (libcutload's cutload_scale_to_grey). `grey` gets
// fitWidth x fitHeight bytes, top-down.
void AverageToGrey(const BitPicture& picture, uint32_t fitWidth, uint32_t fitHeight, std::vector<uint8_t>* grey);

// Grey back to black and white for the 1-bit formats: 128 and above is white.
void GreyToBits(const std::vector<uint8_t>& grey, uint32_t width, uint32_t height, BitPicture* picture);

#endif
