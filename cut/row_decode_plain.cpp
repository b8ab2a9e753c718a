// The plain row decode, a byte and a bit at a time: copy the record, expand
// it into a row difference, XOR that into the previous row, copy the row out.
// Each step stands apart so that it can be checked by eye against the record
// layout in cut_format.h; slow, and the yardstick the fast paths must match.
#include <cstring>

#include "cut/row_decoders.h"

void ResetPreviousRow(RowDecodeState* state) {
    std::memset(state->previousRow, 0, sizeof state->previousRow);
}

void ExpandRowRecord(const uint8_t* record, int32_t rowBytes, uint8_t* difference) {
    if (record[0] == kCutRepeatRowLength) {
        if (rowBytes > 0) std::memset(difference, 0, static_cast<size_t>(rowBytes));
        return;
    }
    const int32_t flagCount = CutFlagCount(rowBytes);
    const uint8_t* flags = record + 1;
    const uint8_t* literal = record + 1 + flagCount;
    for (int32_t k = 0; k < flagCount; ++k) {
        const unsigned flag = flags[k];
        for (int bit = 7; bit >= 0; --bit) {
            *difference++ = (flag >> bit & 1) ? *literal++ : 0;
        }
    }
}

void ApplyRowDifference(RowDecodeState* state, const uint8_t* difference, int32_t rowBytes,
                        uint8_t* row) {
    for (int32_t i = 0; i < rowBytes; ++i) {
        state->previousRow[i] ^= difference[i];
        row[i] = state->previousRow[i];
    }
}

void DecodeRowPlain(const uint8_t* record, int32_t, int32_t rowBytes, RowDecodeState* state,
                    uint8_t* destination) {
    std::memcpy(state->record, record, record[0]);
    ExpandRowRecord(state->record, rowBytes, state->difference);
    ApplyRowDifference(state, state->difference, rowBytes, state->row);
    std::memcpy(destination, state->row, static_cast<size_t>(rowBytes));
}
