// PNG through libpng: 1-bit pictures out, black-and-white pictures in.
#ifndef TOOLS_CUTCONV_PNG_FORMAT_H
#define TOOLS_CUTCONV_PNG_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/cutconv/bit_picture.h"
#include "tools/cutconv/convert_fault.h"

constexpr size_t kPngSignatureSize = 8;

bool HasPngSignature(const uint8_t* data, size_t size);

// A 1-bit palette PNG with the plug-in's palette: entry 0 black, entry 1 white.
// Bits beyond the width are written as zero. Fails (kNoPixels) for an empty picture.
ConvertResult EncodePng(const BitPicture& picture, std::vector<uint8_t>* png);

// Any PNG with at most two colours. With two, the darker one becomes black (0)
// and the brighter white (1); a single colour is black when it is darker than
// mid-grey. Transparency is ignored. Refuses a third colour, naming where it is,
// and pictures wider than 2048 or taller than 65535 before reading their rows.
ConvertResult DecodePng(const uint8_t* data, size_t size, BitPicture* picture);

#endif
