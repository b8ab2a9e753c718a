// The reference decoder (tests/support/reference_decoder) for the Python
// tests, through ctypes: what the library must give for some data.
#include <cstring>

#include "tests/support/reference_decoder.h"

namespace {

const char* StatusName(cutload_status status) {
    switch (status) {
        case CUTLOAD_OK: return "OK";
        case CUTLOAD_TOO_SHORT: return "TOO_SHORT";
        case CUTLOAD_NOT_CUT: return "NOT_CUT";
        case CUTLOAD_TOO_WIDE: return "TOO_WIDE";
        case CUTLOAD_EMPTY: return "EMPTY";
        case CUTLOAD_BROKEN: return "BROKEN";
        default: return "UNEXPECTED";
    }
}

}  // namespace

// Decodes `size` bytes at data (not null). Returns the status's name; the
// header's width and height, the broken record's row and offset (on BROKEN)
// and the size of the rows the reference gives (all of them on OK, those
// above the broken row on BROKEN) go to the pointers, and the rows into
// `rows` when `capacity` holds them.
extern "C" __attribute__((visibility("default"))) const char* reference_decode(
    const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, uint32_t* brokenRow,
    size_t* brokenOffset, uint8_t* rows, size_t capacity, size_t* rowsSize) {
    const ReferenceRows decoded = ReferenceDecodeRows(data, size);
    *width = decoded.width;
    *height = decoded.height;
    *brokenRow = decoded.brokenRow;
    *brokenOffset = decoded.brokenOffset;
    *rowsSize = decoded.rows.size();
    if (capacity >= decoded.rows.size() && !decoded.rows.empty()) std::memcpy(rows, decoded.rows.data(), decoded.rows.size());
    return StatusName(decoded.status);
}
