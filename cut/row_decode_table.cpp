// The row decode for any CPU: 8 difference bytes per flag byte from a 64-bit
// word of literals, moved into place by the tables in three masked shifts.
#include <cstring>

#include "cut/row_decoders.h"
#include "cut/row_expand_tables.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the table code places difference byte j at bits 8j to 8j+7");

void DecodeRowWithTable(const uint8_t* record, int32_t flagCount, int32_t rowBytes,
                        RowDecodeState* state, uint8_t* destination) {
    uint8_t* const previousRow = state->previousRow;
    const RowExpandTables& tables = kRowExpandTables;
    const uint8_t* flags = record + 1;
    const uint8_t* literal = record + 1 + flagCount;
    // Whole groups of 8 go straight to the destination; the rest after the loop.
    const int32_t directBytes = rowBytes & ~7;
    for (int32_t k = 0; k < flagCount; ++k) {
        const unsigned flag = flags[k];
        const unsigned count = tables.literalCount[flag];
        uint64_t difference;
        std::memcpy(&difference, literal, 8);  // inside the record or its read slack
        literal += count;
        difference &= tables.firstBytes[count];
        for (int s = 0; s < 3; ++s) {
            const uint64_t moving = difference & tables.moves[flag][s];
            difference = (difference ^ moving) | moving << (32 >> s);
        }
        uint8_t* previous = previousRow + 8 * k;
        uint64_t row;
        std::memcpy(&row, previous, 8);
        row ^= difference;
        std::memcpy(previous, &row, 8);
        if (8 * k < directBytes) std::memcpy(destination + 8 * k, &row, 8);
    }
    std::memcpy(destination + directBytes, previousRow + directBytes,
                static_cast<size_t>(rowBytes - directBytes));
}

void CopyRowWithTable(const uint8_t* previousRow, int32_t rowBytes, uint8_t* destination) {
    std::memcpy(destination, previousRow, static_cast<size_t>(rowBytes));
}
