// The contract every row code path keeps, and the one picture loop that they
// all share: each path is a type with three static functions,
//
//   size_t CountSetBits(const uint8_t* flags, size_t count)
//       the set bits of count (0 to kCutMaxFlagCount) flag bytes, for the
//       record check;
//   void DecodeRow(const uint8_t* record, size_t flagCount, size_t rowBytes,
//                  const uint8_t* previousRow, uint8_t* destination)
//       a record whose length byte is not 1: destination = previousRow XOR
//       the record's difference, exactly rowBytes bytes of it;
//   void CopyRow(const uint8_t* previousRow, size_t rowBytes, uint8_t* destination)
//       a repeat record: destination = previousRow, rowBytes bytes;
//
// and an entry function that runs DecodeRowsWith<ThePath> (flattened, with
// the path's target attribute where it needs CPU features, so that the loop,
// the record check and the row code all inline into one function).
//
// What the loop promises the path's functions:
//   - CheckRowRecord has passed for the record (its flag and literal bytes
//     are there);
//   - kRowReadWindow bytes from the record's length byte can be read (the next
//     records, or the zero tail of the loop's copy of the last records), so
//     that literals and flags can be loaded 8, 16 or 32 bytes at a time; the
//     bytes loaded past the record are never used (the AVX-512 path's 64-byte
//     literal loads are masked to the literals they use, and need no window);
//   - previousRow is the row decoded last (where it was written) or kZeroRow,
//     readable for rowBytes bytes, and never the destination itself.
// And what the path promises: it writes rowBytes bytes at destination and
// nothing else, and reads nothing of previousRow past its rowBytes.
//
// A new path adds its RowCodePath value, its place in kEveryRowCodePath,
// RowCodePathRuns and RowCodePathName (cut/cut_decode.h, row_code_path.cpp),
// its entry below and its case in DecodeCutRowsUsing (cut_decode.cpp); the
// tests, the fuzz target of the row code paths and the benchmarks then run it.
#ifndef CUT_ROW_DECODERS_H
#define CUT_ROW_DECODERS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cut/cut_decode.h"
#include "cut/cut_format.h"
#include "cut/row_record.h"

namespace cutload::core {

// The widest a record is, plus the widest load past its last byte (16 literal
// bytes) and past its flags (32 flag bytes from byte 1).
constexpr size_t kRowReadWindow = kCutMaxRecordLength + 16;
static_assert(1 + 32 <= kRowReadWindow, "the flag bytes' load fits the window");

// The row above the first: all zero.
inline constexpr uint8_t kZeroRow[kCutRowBufferSize] = {};

// The picture loop: each record checked, then decoded straight into its row;
// the previous row is read back from where it was written, so that every
// byte of the output is stored once. See DecodeCutRows.
template <typename RowCode>
inline bool DecodeRowsWith(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                           ptrdiff_t rowStep, CutDecodeFailure* failure) {
    const size_t rowBytes = CutRowBytes(header.width);
    const size_t flagCount = CutFlagCount(rowBytes);
    // The last records, once fewer than kRowReadWindow bytes are left, are
    // decoded from this copy, whose zero bytes take the wide loads past them.
    uint8_t nearEnd[2 * kRowReadWindow];
    const uint8_t* copiedFrom = nullptr;  // where the copy starts in the data

    const uint8_t* position = records;
    const uint8_t* previousRow = kZeroRow;
    for (uint32_t row = 0; row < header.height; ++row) {
        if (static_cast<size_t>(end - position) < kRowReadWindow && copiedFrom == nullptr) {
            const size_t left = static_cast<size_t>(end - position);
            std::memcpy(nearEnd, position, left);
            std::memset(nearEnd + left, 0, sizeof nearEnd - left);
            copiedFrom = position;
            position = nearEnd;
            end = nearEnd + left;
        }
        const RecordCheck check = CheckRowRecord(position, end, flagCount, RowCode::CountSetBits);
        if (check.fault != RecordFault::kNone) {
            if (failure != nullptr) {
                failure->row = row;
                failure->recordOffset = copiedFrom == nullptr
                                            ? static_cast<size_t>(position - records)
                                            : static_cast<size_t>(copiedFrom - records) +
                                                  static_cast<size_t>(position - nearEnd);
                failure->check = check;
            }
            return false;
        }
        // Formed for the rows that are written only: no pointer past the last.
        uint8_t* destination = firstRow + static_cast<ptrdiff_t>(row) * rowStep;
        if (check.length == kCutRepeatRowLength) {
            RowCode::CopyRow(previousRow, rowBytes, destination);
        } else {
            RowCode::DecodeRow(position, flagCount, rowBytes, previousRow, destination);
        }
        previousRow = destination;
        position += check.length;
    }
    return true;
}

// Helpers for the last bytes of a row, fewer than a path's step: whole
// words, then 4, 2 and 1 bytes, with no call and no loop per byte.

// The first n bytes (n < 8) at bytes, in the low bytes of a little-endian
// word; nothing at bytes[n] or beyond is read.
inline uint64_t LoadShortWord(const uint8_t* bytes, size_t n) {
    uint64_t word = 0;
    size_t at = 0;
    if (n & 4) {
        uint32_t piece;
        std::memcpy(&piece, bytes, 4);
        word = piece;
        at = 4;
    }
    if (n & 2) {
        uint16_t piece;
        std::memcpy(&piece, bytes + at, 2);
        word |= uint64_t{piece} << (8 * at);
        at += 2;
    }
    if (n & 1) word |= uint64_t{bytes[at]} << (8 * at);
    return word;
}

// Stores the low n bytes (n < 8) of a little-endian word at bytes.
inline void StoreShortWord(uint64_t word, size_t n, uint8_t* bytes) {
    size_t at = 0;
    if (n & 4) {
        const uint32_t piece = static_cast<uint32_t>(word);
        std::memcpy(bytes, &piece, 4);
        at = 4;
    }
    if (n & 2) {
        const uint16_t piece = static_cast<uint16_t>(word >> (8 * at));
        std::memcpy(bytes + at, &piece, 2);
        at += 2;
    }
    if (n & 1) bytes[at] = static_cast<uint8_t>(word >> (8 * at));
}

// destination = previous XOR difference over n bytes; difference may be read
// a word at a time up to its next multiple of 8.
inline void XorRowTail(const uint8_t* previous, const uint8_t* difference, size_t n, uint8_t* destination) {
    size_t i = 0;
    for (; n - i >= 8; i += 8) {
        uint64_t row, change;
        std::memcpy(&row, previous + i, 8);
        std::memcpy(&change, difference + i, 8);
        row ^= change;
        std::memcpy(destination + i, &row, 8);
    }
    if (i == n) return;
    uint64_t change;
    std::memcpy(&change, difference + i, 8);
    StoreShortWord(LoadShortWord(previous + i, n - i) ^ change, n - i, destination + i);
}

// destination = previous over n bytes.
inline void CopyRowTail(const uint8_t* previous, size_t n, uint8_t* destination) {
    size_t i = 0;
    for (; n - i >= 8; i += 8) {
        uint64_t row;
        std::memcpy(&row, previous + i, 8);
        std::memcpy(destination + i, &row, 8);
    }
    if (i != n) StoreShortWord(LoadShortWord(previous + i, n - i), n - i, destination + i);
}

// Each path's entry: DecodeRowsWith over its row code. The SSSE3, AVX2 and
// AVX-512 entries may be called only where RowCodePathRuns says so.
bool DecodeRowsWithTable(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                         ptrdiff_t rowStep, CutDecodeFailure* failure);
bool DecodeRowsWithSsse3(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                         ptrdiff_t rowStep, CutDecodeFailure* failure);
bool DecodeRowsWithAvx2(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                        ptrdiff_t rowStep, CutDecodeFailure* failure);
bool DecodeRowsWithAvx512(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                          ptrdiff_t rowStep, CutDecodeFailure* failure);
bool DecodeRowsWithSimd128(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                           ptrdiff_t rowStep, CutDecodeFailure* failure);

// The vector paths' bit counters, for the tests: the x86 ones read 32 bytes
// from `bytes` whatever the count (the loop's window guarantees them); the
// SIMD128 one a 64-bit word at a time, in every engine.
size_t CountSetBitsWithSsse3(const uint8_t* bytes, size_t count);
size_t CountSetBitsWithAvx2(const uint8_t* bytes, size_t count);
size_t CountSetBitsWithSimd128(const uint8_t* bytes, size_t count);

}  // namespace cutload::core

#endif
