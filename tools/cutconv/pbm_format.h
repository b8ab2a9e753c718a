// Netpbm's binary bitmap, P4: "P4", width, height, then top-down rows padded to
// whole bytes. In PBM a set bit is black, the opposite of CUT.
#ifndef TOOLS_CUTCONV_PBM_FORMAT_H
#define TOOLS_CUTCONV_PBM_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/cutconv/bit_picture.h"
#include "tools/cutconv/convert_fault.h"

bool HasPbmSignature(const uint8_t* data, size_t size);

// Inverts the bits; bits beyond the width are written as zero. Fails
// (kNoPixels) for an empty picture.
ConvertResult EncodePbm(const BitPicture& picture, std::vector<uint8_t>* pbm);

// Reads a P4 picture (comments in the header allowed). Refuses plain P1 and
// pictures wider than 2048 or taller than 65535.
ConvertResult DecodePbm(const uint8_t* data, size_t size, BitPicture* picture);

#endif
