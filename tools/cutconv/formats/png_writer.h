// PNG out: 1-bit pictures, and grey thumbnails.
#ifndef TOOLS_CUTCONV_FORMATS_PNG_WRITER_H
#define TOOLS_CUTCONV_FORMATS_PNG_WRITER_H

#include <cstdint>
#include <vector>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/formats/bit_picture.h"

// A 1-bit palette PNG with the plug-in's palette: entry 0 black, entry 1 white,
// its IDAT compressed in one call. The picture's rows are used
// in place: the bits beyond the width are cleared, and each row is filtered
// (None, or Up for rows of noise) with its spare byte as the filter type, so
// the picture holds other rows afterwards. Fails (kNoPixels) for an empty
// picture.
ConvertResult EncodePng(BitPicture* picture, std::vector<uint8_t>* png);

// An 8-bit grey PNG of width x height bytes, top-down (the thumbnails).
ConvertResult EncodeGreyPng(uint32_t width, uint32_t height, const uint8_t* grey, std::vector<uint8_t>* png);

#endif
