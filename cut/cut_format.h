// CUT picture format: the header, the row records and the decoding of one row.
//
// A CUT picture is monochrome: a fixed header, then one coded record per pixel
// row, top row first. Offsets count from the first byte of the picture data;
// numbers wider than a byte are big-endian.
//
//   offset  size  field
//   0       5     signature "CUT_V" (no terminator)
//   5       43    not interpreted
//   48      2     width in pixels, unsigned, high byte first
//   50      2     height in pixels, unsigned, high byte first
//   52      ...   exactly `height` row records, each starting where the last ends
//
// Picture data is at least 64 bytes long; bytes 52 to 63 already belong to the
// row records.
//
//   row bytes  = ((width - 1) >> 3) + 1, 0 for width 0   (width / 8 rounded up)
//   flag count = ((row bytes - 1) >> 3) + 1, 0 for 0      (row bytes / 8 rounded up)
//
// Pixels are packed eight to a byte, leftmost pixel in the most significant bit;
// a set bit is palette entry 1 (white), a clear bit entry 0 (black).
//
// Row record:
//
//   +--------+----------------+-------------------------------+
//   | length | F flag bytes   | one literal byte per set flag |
//   +--------+----------------+-------------------------------+
//     1 byte   absent when length is 1
//
//   length      total size of the record, this byte included (1 to 255).
//               A record of length 1 is the length byte alone: an all-zero
//               row difference, so the row repeats the previous row.
//   flag k      bit 7 covers difference byte 8k, bit 0 covers byte 8k+7;
//               a set bit takes the next literal byte, a clear bit means 0.
//   literals    the non-zero difference bytes, in the order of the set bits.
//               Bytes of the record after its last literal are skipped.
//
//   row = previous row XOR difference, byte for byte over row bytes;
//   the previous row is all zero before the first record.
//
// The working buffers are 256 bytes, which fixes the widest picture the
// decoder takes: 256 row bytes, 2048 pixels.
#ifndef CUT_CUT_FORMAT_H
#define CUT_CUT_FORMAT_H

#include <cstddef>
#include <cstdint>

constexpr size_t kCutSignatureSize = 5;
constexpr size_t kCutWidthOffset = 48;
constexpr size_t kCutHeightOffset = 50;
constexpr size_t kCutRecordsOffset = 52;
constexpr size_t kCutMinimumDataSize = 64;

constexpr size_t kCutRowBufferSize = 256;
constexpr int32_t kCutMaxRowBytes = 256;
constexpr uint32_t kCutMaxWidth = 2048;
constexpr int32_t kCutMaxFlagCount = 32;
constexpr uint8_t kCutRepeatRowLength = 1;  // the record that is its length byte alone
constexpr size_t kCutMaxRecordLength = 255;

// The two numbers the readers take from the header.
struct CutHeader {
    uint32_t width;   // 0 to 65535
    uint32_t height;  // 0 to 65535
};

// The working state of one picture decode; owned by that decode alone.
struct RowDecodeState {
    uint8_t previousRow[kCutRowBufferSize];  // the last row produced
    uint8_t record[kCutRowBufferSize];       // a copy of the current record, length byte first
    uint8_t difference[kCutRowBufferSize];   // the row difference, 8 x F bytes
    uint8_t row[kCutRowBufferSize];          // the row just produced
};

// True when the first five bytes of data are exactly "CUT_V".
bool HasCutSignature(const uint8_t* data);

// Width and height from bytes 48 to 51 of data (at least 52 bytes must be there).
CutHeader ReadCutHeader(const uint8_t* data);

// Bytes that carry one row's pixels; 0 for width 0.
int32_t CutRowBytes(uint32_t width);

// Flag bytes in a record for rows of rowBytes bytes; 0 when rowBytes is 0 or less.
int32_t CutFlagCount(int32_t rowBytes);

// Clears the previous-row buffer: called once per picture, before the first row.
void ResetPreviousRow(RowDecodeState* state);

// Expands the record at `record` (length byte first) into 8 x F bytes of
// difference, or rowBytes zero bytes for a record of length 1. The record must
// have passed CheckRowRecord: every flag and literal byte it names is there.
// rowBytes is at most kCutMaxRowBytes; difference holds kCutRowBufferSize bytes.
void ExpandRowRecord(const uint8_t* record, int32_t rowBytes, uint8_t* difference);

// previous ^= difference, and row = previous, over rowBytes bytes.
void ApplyRowDifference(RowDecodeState* state, const uint8_t* difference, int32_t rowBytes,
                        uint8_t* row);

#endif
