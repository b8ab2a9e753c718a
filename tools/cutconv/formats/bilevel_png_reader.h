// The 1-bit PNG pictures cutconv reads without libpng: grey or palette, one
// bit a pixel, not interlaced, the kind that scanners, pnmtopng and cutconv
// itself write. The whole compressed data (every IDAT chunk) is read into
// memory and inflated in one call straight into the picture's rows, whose
// spare bytes take the filter types; the rows are then unfiltered in place.
//
// It takes a file only when libpng would read it so too: the signature, an
// IHDR of its kind first, chunk lengths up to 2^31 - 1, chunk types of
// letters, every chunk read with its CRC right, none but IDAT larger than
// libpng is let read, no IDAT larger than libpng's bound for the rows, a palette (PLTE) of 2 to 256
// entries for a palette picture and a transparency chunk (tRNS) after it of
// the right length, the IDAT chunks one after another, one zlib stream in
// them that inflates to exactly the rows, every row's filter type 0 to 4.
// Anything else, and every file of another kind, goes to libpng, which then
// reads the bytes taken so far before the rest of the stream: its answer is
// the answer.
#ifndef TOOLS_CUTCONV_FORMATS_BILEVEL_PNG_READER_H
#define TOOLS_CUTCONV_FORMATS_BILEVEL_PNG_READER_H

#include <cstddef>
#include <cstdint>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/input_stream.h"
#include "tools/cutconv/formats/bit_picture.h"
#include "tools/cutconv/formats/tone_mapping.h"

// The largest chunk but IDAT that libpng is let read (png_set_chunk_malloc_max):
// it refuses a file with a larger one, so the reader leaves such files to it.
constexpr uint32_t kPngLargestChunkRead = 8u << 20;

// The bytes the reader took from the stream before it handed the file on.
struct TakenBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Reads a 1-bit PNG from the stream's start, the signature included, and
// maps its two entries by the tone rule (threshold or two colours). True
// when it read the picture; false when libpng is to read the file, starting
// with `taken` (bytes owned by the reader until its next call on this thread).
bool ReadBilevelPng(InputStream* input, const ToneOptions& tone, BitPicture* picture, TakenBytes* taken);

#endif
