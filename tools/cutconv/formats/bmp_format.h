// The plug-in's DIB as a .bmp file: a 14-byte BITMAPFILEHEADER, the same
// 48-byte info block (header and black/white palette) and the same bits:
// bottom-up rows padded to 4 bytes with zero bytes.
#ifndef TOOLS_CUTCONV_FORMATS_BMP_FORMAT_H
#define TOOLS_CUTCONV_FORMATS_BMP_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/bit_picture.h"
#include "convert_fault.h"

constexpr size_t kBmpFileHeaderSize = 14;

ConvertResult EncodeBmp(const BitPicture& picture, std::vector<uint8_t>* bmp);

#endif
