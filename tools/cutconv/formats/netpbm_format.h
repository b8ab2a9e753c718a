// Netpbm's formats: PBM (P4) out; PBM, PGM and PPM, binary (P4, P5, P6) and
// plain (P1, P2, P3), and PAM (P7) in.
//
// P1 to P6: the magic, width, height (PGM and PPM: then the largest sample
// value), separated by white space and "#" comments, one white-space byte,
// then top-down rows. Binary PBM rows are padded to whole bytes and its set
// bit is black, the opposite of CUT; binary samples above 255 take two
// bytes, the high byte first. The plain forms give every pixel (P1: "0" or
// "1", white space optional) or sample (P2, P3: decimal numbers) as text.
// PAM: "P7", then lines "WIDTH n", "HEIGHT n", "DEPTH n", "MAXVAL n",
// "TUPLTYPE t" up to "ENDHDR", then binary rows of DEPTH samples a pixel:
// grey (BLACKANDWHITE or GRAYSCALE), grey and alpha, RGB, RGB and alpha.
#ifndef TOOLS_CUTCONV_FORMATS_NETPBM_FORMAT_H
#define TOOLS_CUTCONV_FORMATS_NETPBM_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/input_stream.h"
#include "tools/cutconv/formats/bit_picture.h"
#include "tools/cutconv/formats/tone_mapping.h"

// "P" and a digit 1 to 7: any netpbm picture.
bool HasNetpbmSignature(const uint8_t* data, size_t size);

// Inverts the bits; bits beyond the width are written as zero. Fails
// (kNoPixels) for an empty picture.
ConvertResult EncodePbm(const BitPicture& picture, std::vector<uint8_t>* pbm);

// Reads PBM as it is, and the others through the tone rule. Refuses
// pictures wider than 2048 or taller than 65535 before reading their rows.
ConvertResult DecodeNetpbm(InputStream* input, const ToneOptions& tone, BitPicture* picture);
// The same from memory, with the default rule.
ConvertResult DecodeNetpbm(const uint8_t* data, size_t size, BitPicture* picture);

#endif
