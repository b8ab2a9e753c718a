// A plain decoder written straight from the format description, with no
// shared code: the yardstick the production decoder must agree with.
#ifndef TESTS_SUPPORT_REFERENCE_DECODER_H
#define TESTS_SUPPORT_REFERENCE_DECODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cutload.h"

// What the library's decode must give for some data.
struct ReferenceRows {
    cutload_status status;
    uint32_t width, height;     // as the header says (0 when there is no header)
    std::vector<uint8_t> rows;  // top-down rows of (width + 7) / 8 bytes: all of them
                                // on CUTLOAD_OK, the rows above the broken one on BROKEN
    uint32_t brokenRow;         // BROKEN: the row whose record is broken
    size_t brokenOffset;        // BROKEN: where its record starts, from the start of the data
};

// Decodes CUT data of `size` bytes as the library must (data is not null).
ReferenceRows ReferenceDecodeRows(const uint8_t* data, size_t size);

// The same as a plug-in decode: the DIB bits layout (bottom-up rows, stride
// = row bytes rounded up to 4, zero pad bytes). Returns 0 on success, 8 for
// fewer than 64 bytes, 2 for a wrong signature, a width above 2048 or a
// picture without pixels, 3 for a record that is malformed or runs past the end.
int ReferenceDecodeCut(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                       std::vector<uint8_t>* bits);

#endif
