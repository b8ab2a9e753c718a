// The one place where a row record's untrusted lengths are checked.
//
// A record carries two lengths that come from the file: its length byte, and
// the set bits of its flag bytes, each of which calls for one literal byte.
// CheckRowRecord compares both with the end of the data before the decoder
// touches any other byte of the record; after it passes, the record's length
// byte, flag bytes and literal bytes all lie before `end`.
#ifndef CUT_ROW_RECORD_H
#define CUT_ROW_RECORD_H

#include <cstddef>
#include <cstdint>

#include "cut/cut_format.h"

namespace cutload::core {

enum class RecordFault : uint8_t {
    kNone = 0,
    kNoLengthByte,     // the data ends where a length byte is needed
    kZeroLength,       // a length byte of 0
    kPastEnd,          // the record runs past the end of the data
    kMissingFlags,     // the record is shorter than its length byte and flag bytes
    kMissingLiterals,  // the flag bits call for more literal bytes than the record holds
};

struct RecordCheck {
    RecordFault fault;
    size_t length;     // the record's length byte, 0 when there is none
    size_t needed;     // bytes the record needs (kPastEnd: its length; else 1 + F (+ literals))
    size_t available;  // bytes there are (kPastEnd: data left; else the record's length)
};

// What went wrong, in words, e.g. "the record runs past the end of the data".
const char* RecordFaultText(RecordFault fault);

// Set bits in count bytes: the number of literal bytes the flag bytes call
// for. Plain integer code for any CPU; each row code path may bring a faster
// counter of its own (cut/row_decoders.h).
size_t CountSetBits(const uint8_t* bytes, size_t count);

// Checks the record whose length byte is at `position`, against `end`.
// flagCount is F for the picture's row bytes (0 to kCutMaxFlagCount);
// countSetBits(flags, flagCount) counts the flag bits (the row code path's
// own counter, called with the record's flag bytes only once they are known
// to lie inside the record). Inline, and generic over the counter, so that the
// picture loop checks each record without a call: a repeat record, most rows
// of line art, passes in three comparisons.
template <typename SetBitCounter>
inline RecordCheck CheckRowRecord(const uint8_t* position, const uint8_t* end, size_t flagCount,
                                  SetBitCounter countSetBits) {
    RecordCheck check = {RecordFault::kNone, 0, 0, 0};
    if (position >= end) {
        check.fault = RecordFault::kNoLengthByte;
        check.needed = 1;
        return check;
    }
    const size_t left = static_cast<size_t>(end - position);
    const size_t length = position[0];
    check.length = length;
    if (length == 0) {
        check.fault = RecordFault::kZeroLength;
        return check;
    }
    if (length > left) {
        check.fault = RecordFault::kPastEnd;
        check.needed = length;
        check.available = left;
        return check;
    }
    // The record [position, position + length) lies inside the data from here on.
    if (length == kCutRepeatRowLength) return check;  // the length byte alone
    if (1 + flagCount > length) {
        check.fault = RecordFault::kMissingFlags;
        check.needed = 1 + flagCount;
        check.available = length;
        return check;
    }
    const size_t literals = countSetBits(position + 1, flagCount);
    if (1 + flagCount + literals > length) {
        check.fault = RecordFault::kMissingLiterals;
        check.needed = 1 + flagCount + literals;
        check.available = length;
    }
    return check;
}

// The same with the plain counter.
inline RecordCheck CheckRowRecord(const uint8_t* position, const uint8_t* end, size_t flagCount) {
    return CheckRowRecord(position, end, flagCount, CountSetBits);
}

}  // namespace cutload::core

#endif
