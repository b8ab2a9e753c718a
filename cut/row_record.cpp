#include "cut/row_record.h"

#include <cstring>

#include "cut/row_expand_tables.h"

namespace cutload::core {

size_t CountSetBits(const uint8_t* bytes, size_t count) {
    // Four bytes at a time: each byte of a word becomes its own bit count, and
    // the counts add up bytewise, at most 8 per word, so 31 words fit a byte
    // before the four byte sums are folded into one.
    size_t bits = 0;
    size_t i = 0;
    while (count - i >= 4) {
        size_t words = (count - i) / 4;
        if (words > 31) words = 31;
        uint32_t byteSums = 0;
        for (; words > 0; --words, i += 4) {
            uint32_t x;
            std::memcpy(&x, bytes + i, 4);
            x = x - (x >> 1 & 0x55555555u);
            x = (x & 0x33333333u) + (x >> 2 & 0x33333333u);
            byteSums += (x + (x >> 4)) & 0x0F0F0F0Fu;
        }
        const uint32_t pairSums = (byteSums & 0x00FF00FFu) + (byteSums >> 8 & 0x00FF00FFu);
        bits += (pairSums & 0xFFFFu) + (pairSums >> 16);
    }
    for (; i < count; ++i) bits += kRowExpandTables.literalCount[bytes[i]];
    return bits;
}

const char* RecordFaultText(RecordFault fault) {
    switch (fault) {
        case RecordFault::kNone: return "the record is well formed";
        case RecordFault::kNoLengthByte: return "the data ends before the record's length byte";
        case RecordFault::kZeroLength: return "the record's length byte is 0";
        case RecordFault::kPastEnd: return "the record runs past the end of the data";
        case RecordFault::kMissingFlags: return "the record is too short for its flag bytes";
        case RecordFault::kMissingLiterals:
            return "the flag bits call for more literal bytes than the record holds";
    }
    return "unknown fault";
}

}  // namespace cutload::core
