// The row decode for any CPU: 8 difference bytes per flag byte from a 64-bit
// word of literals, moved into place by the tables in three masked shifts.
#include <cstring>

#include "cut/row_decoders.h"
#include "cut/row_expand_tables.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the table code places difference byte j at bits 8j to 8j+7");

namespace cutload::core {

namespace {

struct TableRowCode {
    static size_t CountSetBits(const uint8_t* flags, size_t count) { return core::CountSetBits(flags, count); }

    static void DecodeRow(const uint8_t* record, size_t flagCount, size_t rowBytes, const uint8_t* previousRow,
                          uint8_t* destination) {
        const RowExpandTables& tables = kRowExpandTables;
        const uint8_t* flags = record + 1;
        const uint8_t* literal = record + 1 + flagCount;
        // Whole groups of 8, then the last group's rowBytes % 8 bytes, if any.
        for (size_t k = 0; k < flagCount; ++k) {
            const unsigned flag = flags[k];
            const unsigned count = tables.literalCount[flag];
            uint64_t difference;
            std::memcpy(&difference, literal, 8);  // inside the read window
            literal += count;
            difference &= tables.firstBytes[count];
            for (int s = 0; s < 3; ++s) {
                const uint64_t moving = difference & tables.moves[flag][s];
                difference = (difference ^ moving) | moving << (32 >> s);
            }
            const size_t at = 8 * k;
            if (rowBytes - at >= 8) {
                uint64_t row;
                std::memcpy(&row, previousRow + at, 8);
                row ^= difference;
                std::memcpy(destination + at, &row, 8);
            } else {
                const size_t n = rowBytes - at;
                StoreShortWord(LoadShortWord(previousRow + at, n) ^ difference, n, destination + at);
            }
        }
    }

    static void CopyRow(const uint8_t* previousRow, size_t rowBytes, uint8_t* destination) {
        CopyRowTail(previousRow, rowBytes, destination);
    }
};

}  // namespace

__attribute__((flatten)) bool DecodeRowsWithTable(const uint8_t* records, const uint8_t* end, CutHeader header,
                                                  uint8_t* firstRow, ptrdiff_t rowStep, CutDecodeFailure* failure) {
    return DecodeRowsWith<TableRowCode>(records, end, header, firstRow, rowStep, failure);
}

}  // namespace cutload::core
