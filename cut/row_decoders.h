// The decoders of one row, one per code path, behind one table: the plain
// step-by-step decode, the integer table decode for any CPU, the SSSE3
// shuffle decode and the WebAssembly SIMD128 swizzle decode. The picture loop
// (cut/cut_decode) is their only caller.
//
// The contract that lets the fast paths load 8 literal bytes at a time:
//   - CheckRowRecord has passed for the record, and its length byte is not 1
//     (a repeat record is a copy of the previous row: RowCode::copyRow);
//   - at least kFastRowReadSlack bytes after the record's end can be read
//     (the next records, or the zero tail of a padded copy); the bytes
//     loaded past the last literal are never used.
#ifndef CUT_ROW_DECODERS_H
#define CUT_ROW_DECODERS_H

#include <cstddef>
#include <cstdint>

#include "cut/cut_format.h"
#include "cut/row_record.h"

constexpr size_t kFastRowReadSlack = 8;

// The working state of one picture decode; owned by that decode alone.
struct RowDecodeState {
    uint8_t previousRow[kCutRowBufferSize];  // the last row produced
    uint8_t record[kCutRowBufferSize];       // plain path: a copy of the current record
    uint8_t difference[kCutRowBufferSize];   // plain path: the row difference, 8 x F bytes
    uint8_t row[kCutRowBufferSize];          // plain path: the row just produced
};

// The plain decode's steps, a byte and a bit at a time.

// Clears the previous row: once per picture, before the first row.
void ResetPreviousRow(RowDecodeState* state);

// Expands the record at `record` (length byte first) into 8 x F bytes of
// difference, or rowBytes zero bytes for a record of length 1. The record must
// have passed CheckRowRecord: every flag and literal byte it names is there.
// rowBytes is at most kCutMaxRowBytes; difference holds kCutRowBufferSize bytes.
void ExpandRowRecord(const uint8_t* record, int32_t rowBytes, uint8_t* difference);

// previous ^= difference, and row = previous, over rowBytes bytes.
void ApplyRowDifference(RowDecodeState* state, const uint8_t* difference, int32_t rowBytes,
                        uint8_t* row);

// record: the length byte; flagCount and rowBytes: the picture's F and row
// bytes; state: the decode's working state, whose previous row is updated in
// place (bytes beyond rowBytes may take any value); destination: receives
// rowBytes bytes, nothing beyond.
typedef void (*RowDecoder)(const uint8_t* record, int32_t flagCount, int32_t rowBytes,
                           RowDecodeState* state, uint8_t* destination);

// A repeat record's row: the previous row, copied to the destination.
typedef void (*RowCopier)(const uint8_t* previousRow, int32_t rowBytes, uint8_t* destination);

enum class RowCodePath {
    kPlain,  // ExpandRowRecord and ApplyRowDifference, a byte and a bit at a time
    kTable,  // 8 bytes per flag byte from tables, in plain integer code: any CPU
    kSsse3,  // 16 bytes per two flag bytes with byte shuffles: x86 CPUs with SSSE3
    kSimd128,  // the same with WebAssembly's swizzle (-msimd128); on plain bytes elsewhere
};

// How one path checks and decodes a row; copyRow is null where decodeRow
// takes repeat records itself (the plain path), and then any record may be
// given to it.
struct RowCode {
    RowDecoder decodeRow;
    RowCopier copyRow;
    SetBitCounter countSetBits;  // for the record check: POPCNT where the CPU has it
};

// The path's code; a path this CPU cannot run gives the table path's. The
// plain path counts bits in plain code too: it is the yardstick.
RowCode RowCodeOf(RowCodePath path);

// True when the CPU has the POPCNT instruction.
bool CpuHasPopcnt();

// The fastest path this CPU runs; the production decode uses it.
RowCodePath FastestRowCodePath();

// True when this CPU runs the path (kPlain, kTable and kSimd128, as its
// portable twin where there is no WebAssembly SIMD, run everywhere).
bool RowCodePathRuns(RowCodePath path);

// "plain", "table", "ssse3" or "simd128".
const char* RowCodePathName(RowCodePath path);

// The decoders of each path (for the table above).
void DecodeRowPlain(const uint8_t* record, int32_t flagCount, int32_t rowBytes,
                    RowDecodeState* state, uint8_t* destination);
void DecodeRowWithTable(const uint8_t* record, int32_t flagCount, int32_t rowBytes,
                        RowDecodeState* state, uint8_t* destination);
void CopyRowWithTable(const uint8_t* previousRow, int32_t rowBytes, uint8_t* destination);
void DecodeRowWithSsse3(const uint8_t* record, int32_t flagCount, int32_t rowBytes,
                        RowDecodeState* state, uint8_t* destination);
void CopyRowWithSsse3(const uint8_t* previousRow, int32_t rowBytes, uint8_t* destination);
void DecodeRowWithSimd128(const uint8_t* record, int32_t flagCount, int32_t rowBytes,
                          RowDecodeState* state, uint8_t* destination);
void CopyRowWithSimd128(const uint8_t* previousRow, int32_t rowBytes, uint8_t* destination);
size_t CountSetBitsWithSimd128(const uint8_t* bytes, size_t count);  // popcount, in every engine

#endif
