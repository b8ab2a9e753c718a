// PNG in: any PNG, through libpng, or through cutconv's own reader of 1-bit PNGs. A build without libpng (png_absent.cpp)
// reads and writes no PNG, and says so (kNoPngSupport).
#ifndef TOOLS_CUTCONV_FORMATS_PNG_READER_H
#define TOOLS_CUTCONV_FORMATS_PNG_READER_H

#include <cstddef>
#include <cstdint>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/input_stream.h"
#include "tools/cutconv/formats/bit_picture.h"
#include "tools/cutconv/formats/png_signature.h"
#include "tools/cutconv/formats/tone_mapping.h"

// Any PNG, composited over white, then made black and white by the tone
// rule. Refuses pictures wider than 2048 or taller than 65535 before reading
// their rows. 1-bit PNGs go to cutconv's own reader (bilevel_png_reader.h)
// and all that it leaves to libpng, which reads the stream only as far as
// the last row.
ConvertResult DecodePng(InputStream* input, const ToneOptions& tone, BitPicture* picture);
// The same from memory, with the default rule.
ConvertResult DecodePng(const uint8_t* data, size_t size, BitPicture* picture);

// The same by libpng alone, after the bytes `taken` from the stream already
// (none, for the whole file from the stream): the yardstick of cutconv's
// own reader.
struct TakenBytes;
ConvertResult DecodePngWithLibpng(InputStream* input, const ToneOptions& tone, BitPicture* picture,
                                  const TakenBytes& taken);

// What reads and writes PNG files in this build, for --version: "libpng
// 1.6.39, zlib streams by libdeflate 1.14", or that nothing does.
const char* PngSupportText();

#endif
