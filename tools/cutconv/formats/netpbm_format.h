// Netpbm's binary formats: PBM (P4) out and in, PGM (P5) and PPM (P6) in.
// "P4", width, height (P5 and P6: then the largest sample value), one white-
// space byte, then top-down rows; PBM rows are padded to whole bytes and its
// set bit is black, the opposite of CUT. Samples above 255 take two bytes,
// the high byte first.
#ifndef TOOLS_CUTCONV_FORMATS_NETPBM_FORMAT_H
#define TOOLS_CUTCONV_FORMATS_NETPBM_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/bit_picture.h"
#include "convert_fault.h"
#include "files/input_stream.h"
#include "formats/tone_mapping.h"

// "P" and a digit 1 to 6: any netpbm picture, plain ones included.
bool HasNetpbmSignature(const uint8_t* data, size_t size);

// Inverts the bits; bits beyond the width are written as zero. Fails
// (kNoPixels) for an empty picture.
ConvertResult EncodePbm(const BitPicture& picture, std::vector<uint8_t>* pbm);

// Reads P4 as it is, and P5 or P6 through the tone rule (comments in the
// header allowed). Refuses the plain formats (P1 to P3) and pictures wider
// than 2048 or taller than 65535 before reading their rows.
ConvertResult DecodeNetpbm(InputStream* input, const ToneOptions& tone, BitPicture* picture);
// The same from memory, with the default rule.
ConvertResult DecodeNetpbm(const uint8_t* data, size_t size, BitPicture* picture);

#endif
