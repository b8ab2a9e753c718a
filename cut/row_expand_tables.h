// Tables that expand one flag byte into 8 difference bytes without a branch
// per bit, built by the compiler from the flag bit order:
// bit 7 covers difference byte 0 of the group, bit 0 covers byte 7.
#ifndef CUT_ROW_EXPAND_TABLES_H
#define CUT_ROW_EXPAND_TABLES_H

#include <cstdint>

namespace cutload::core {

struct RowExpandTables {
    // Literal bytes a flag byte calls for: its set bits.
    uint8_t literalCount[256];
    // For byte shuffles: difference byte j takes literal byte shuffle[f][j],
    // or 0x80 (the shuffle's "write zero") where the flag bit is clear.
    alignas(8) uint8_t shuffle[256][8];
    // For a pair of groups shuffled from one 16-byte load of their literals:
    // the second group's literals start after the first group's n, so its
    // indices move up by n (the low 8 bytes, the first group's, by 0). An
    // index of 0x80 stays at or above 0x80, and so still writes zero.
    alignas(16) uint8_t secondGroupOffset[9][16];
    // For integer code, with the 8 literal bytes loaded little-endian into a
    // 64-bit word and cut to the literals the flag byte calls for
    // (firstBytes[n] keeps the low n bytes): every literal moves up to its
    // difference byte in three steps, by 4, 2 and 1 bytes; moves[f][s] marks
    // the bytes that move in step s. A literal's distance to its place never
    // shrinks from one literal to the next, so no two bytes ever meet.
    uint64_t moves[256][3];
    uint64_t firstBytes[9];
};

constexpr RowExpandTables MakeRowExpandTables() {
    RowExpandTables tables{};
    for (int flag = 0; flag < 256; ++flag) {
        int place[8] = {};  // the difference byte each literal lands on
        int count = 0;
        for (int j = 0; j < 8; ++j) {
            const bool set = (flag >> (7 - j) & 1) != 0;
            tables.shuffle[flag][j] = static_cast<uint8_t>(set ? count : 0x80);
            if (set) place[count++] = j;
        }
        tables.literalCount[flag] = static_cast<uint8_t>(count);
        int at[8] = {0, 1, 2, 3, 4, 5, 6, 7};  // where each literal is now
        const int steps[3] = {4, 2, 1};
        for (int s = 0; s < 3; ++s) {
            uint64_t moving = 0;
            for (int i = 0; i < count; ++i) {
                if (((place[i] - i) & steps[s]) == 0) continue;
                moving |= uint64_t{0xFF} << (8 * at[i]);
                at[i] += steps[s];
            }
            tables.moves[flag][s] = moving;
        }
    }
    for (int n = 0; n <= 8; ++n)
        for (int j = 8; j < 16; ++j) tables.secondGroupOffset[n][j] = static_cast<uint8_t>(n);
    for (int n = 0; n <= 8; ++n) tables.firstBytes[n] = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    return tables;
}

inline constexpr RowExpandTables kRowExpandTables = MakeRowExpandTables();

}  // namespace cutload::core

#endif
