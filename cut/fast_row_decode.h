// The fast decode of one row record: expansion, XOR into the previous row and
// the store into the DIB row in one pass, 8 or 16 bytes at a time.
//
// The contract that lets them load 8 bytes at a time:
//   - CheckRowRecord has passed for the record, and its length byte is not 1
//     (a repeat record is a plain copy of the previous row, done by the caller);
//   - at least kFastRowReadSlack bytes after the record's end can be read
//     (they are the next records, or the zero tail of a padded copy); the
//     bytes loaded past the last literal are never used.
#ifndef CUT_FAST_ROW_DECODE_H
#define CUT_FAST_ROW_DECODE_H

#include <cstddef>
#include <cstdint>

#include "cut/cut_format.h"

constexpr size_t kFastRowReadSlack = 8;

// record: the length byte; flagCount and rowBytes: the picture's F and row bytes;
// state: the decode's working state, whose previous row is updated in place
// (bytes beyond rowBytes may take any value); destination: receives rowBytes
// bytes, nothing beyond.
typedef void (*FastRowDecoder)(const uint8_t* record, int32_t flagCount, int32_t rowBytes,
                               RowDecodeState* state, uint8_t* destination);

// Integer code and the tables: runs on any CPU.
void DecodeRowWithTable(const uint8_t* record, int32_t flagCount, int32_t rowBytes,
                        RowDecodeState* state, uint8_t* destination);

// Byte shuffles (pshufb): only on x86 CPUs with SSSE3 (RowCodePathRuns).
void DecodeRowWithSsse3(const uint8_t* record, int32_t flagCount, int32_t rowBytes,
                        RowDecodeState* state, uint8_t* destination);

// A repeat record's row: the previous row, copied to the destination.
typedef void (*FastRowCopier)(const uint8_t* previousRow, int32_t rowBytes, uint8_t* destination);

// memcpy, for any CPU.
void CopyRowWithTable(const uint8_t* previousRow, int32_t rowBytes, uint8_t* destination);

// 16 bytes at a time, with no library call: on x86 CPUs with SSSE3.
void CopyRowWithSsse3(const uint8_t* previousRow, int32_t rowBytes, uint8_t* destination);

#endif
