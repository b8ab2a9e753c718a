// BMP out: the plug-in's DIB as a .bmp file, a 14-byte BITMAPFILEHEADER, the
// same 48-byte info block (header and black/white palette) and the same
// bits: bottom-up rows padded to 4 bytes with zero bytes.
//
// BMP in, as common programs write it:
//   file header (14 bytes): "BM", file size, reserved, offset of the bits
//   info header: its size first; 12 (OS/2: 16-bit width and height), 40
//     (BITMAPINFOHEADER), 52, 56, 108 (V4) or 124 (V5). From 40 on: width,
//     height (negative: the rows are top-down), planes 1, bits per pixel,
//     compression, image size, resolution, colours used, colours important;
//     from 52 on the red, green and blue masks, from 56 on the alpha mask
//     (a 40-byte header with BI_BITFIELDS has the three masks after it)
//   palette (up to 8 bits a pixel): `colours used` entries (0: 2^bits) of
//     blue, green, red and a spare byte (OS/2: three bytes)
//   bits: rows of ((width x bits + 31) / 32) x 4 bytes, bottom-up unless the
//     height is negative; 1, 4 and 8 bits index the palette, 16 bits are
//     5-5-5 (or masks), 24 bits blue, green, red, 32 bits blue, green, red
//     and a byte the format ignores (or masks, the alpha mask included).
// Compressed bits (RLE, JPEG, PNG) are refused, naming the compression.
#ifndef TOOLS_CUTCONV_FORMATS_BMP_FORMAT_H
#define TOOLS_CUTCONV_FORMATS_BMP_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/input_stream.h"
#include "tools/cutconv/formats/bit_picture.h"
#include "tools/cutconv/formats/tone_mapping.h"

constexpr size_t kBmpFileHeaderSize = 14;

ConvertResult EncodeBmp(const BitPicture& picture, std::vector<uint8_t>* bmp);

// "BM": a BMP file.
bool HasBmpSignature(const uint8_t* data, size_t size);

// A 1-bit BMP is taken as its rows and its two palette entries say (through
// the tone rule, but for dithering, which takes each pixel's grey); the
// others pixel by pixel through the tone rule. Refuses pictures wider than
// 2048 or taller than 65535 before reading their rows.
ConvertResult DecodeBmp(InputStream* input, const ToneOptions& tone, BitPicture* picture);

#endif
