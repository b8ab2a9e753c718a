// A picture in whatever format it comes, and out in the format asked for.
#ifndef TOOLS_CUTCONV_FORMATS_ANY_FORMAT_H
#define TOOLS_CUTCONV_FORMATS_ANY_FORMAT_H

#include <cstdint>
#include <vector>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/byte_buffer.h"
#include "tools/cutconv/files/input_stream.h"
#include "tools/cutconv/formats/bit_picture.h"
#include "tools/cutconv/formats/picture_format.h"
#include "tools/cutconv/formats/tone_mapping.h"

// What a conversion needs besides its files, kept by each thread from one
// conversion to the next so that nothing is allocated again.
struct Workspace {
    ByteBuffer cutData;
    BitPicture picture;
    BitPicture scaled;
    std::vector<uint8_t> grey;
    std::vector<uint8_t> encoded;

    // Reserves room for the largest picture CUT holds, in every buffer a
    // conversion to or from CUT grows, so that none of them grows again: a
    // buffer that grows is mapped anew and the old one unmapped, and in a
    // process of many threads that stalls them all. Memory only; the pages
    // are taken as pictures fill them.
    void ReserveForTheLargestPicture();
};

// The picture in any input format into the workspace's picture: PNG and
// netpbm are known by their first bytes, everything else is read as CUT
// (and says why when it is not).
ConvertResult DecodeInput(InputStream* input, const ToneOptions& tone, Workspace* workspace);

// The picture in `format` (not kUnknown) into the workspace's encoded bytes,
// scaled to fit `fitSize` when it is not 0: grey for PNG, black and white
// otherwise. kNoPixels for a picture of width or height 0, whatever the format.
ConvertResult EncodeOutput(PictureFormat format, uint32_t fitSize, Workspace* workspace);

#endif
