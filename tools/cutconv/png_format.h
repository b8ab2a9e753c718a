// PNG: 1-bit pictures (and grey thumbnails) out, any PNG in.
#ifndef TOOLS_CUTCONV_PNG_FORMAT_H
#define TOOLS_CUTCONV_PNG_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/cutconv/bit_picture.h"
#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/input_stream.h"
#include "tools/cutconv/tone_mapping.h"

constexpr size_t kPngSignatureSize = 8;

bool HasPngSignature(const uint8_t* data, size_t size);

// A 1-bit palette PNG with the plug-in's palette: entry 0 black, entry 1 white,
// its IDAT compressed by libdeflate in one call. The picture's rows are used
// in place: the bits beyond the width are cleared, and each row is filtered
// (None or Up) with its spare byte as the filter type, so the picture holds
// other rows afterwards. Fails (kNoPixels) for an empty picture.
ConvertResult EncodePng(BitPicture* picture, std::vector<uint8_t>* png);

// An 8-bit grey PNG of width x height bytes, top-down (the thumbnails).
ConvertResult EncodeGreyPng(uint32_t width, uint32_t height, const uint8_t* grey, std::vector<uint8_t>* png);

// Any PNG, composited over white, then made black and white by the tone
// rule. Refuses pictures wider than 2048 or taller than 65535 before reading
// their rows. Reads the stream only as far as the last row.
ConvertResult DecodePng(InputStream* input, const ToneOptions& tone, BitPicture* picture);
// The same from memory, with the default rule.
ConvertResult DecodePng(const uint8_t* data, size_t size, BitPicture* picture);

#endif
