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
// Limits: a record's length byte is at most 255 and the header's numbers
// are 16-bit. The decoder's working rows hold kCutMaxRowBytes = 256 bytes,
// which fixes the widest picture it takes: 2048 pixels, 32 flag bytes. A
// picture never needs more than kCutMaxDataSize bytes: the header and 65535
// records of 255 bytes.
//
// Every count of bytes in the core (row bytes, flag bytes, lengths, offsets)
// is a size_t. The core's functions live in cutload::core, so that a program
// linking the library keeps these names for itself.
#ifndef CUT_CUT_FORMAT_H
#define CUT_CUT_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace cutload::core {

constexpr size_t kCutSignatureSize = 5;
constexpr size_t kCutWidthOffset = 48;
constexpr size_t kCutHeightOffset = 50;
constexpr size_t kCutRecordsOffset = 52;
constexpr size_t kCutMinimumDataSize = 64;

constexpr uint8_t kCutRepeatRowLength = 1;  // the record that is its length byte alone
constexpr size_t kCutMaxRecordLength = 255;
constexpr uint32_t kCutMaxHeight = 0xFFFF;  // a 16-bit field
constexpr size_t kCutMaxRowBytes = 256;     // the decoder's working rows
constexpr uint32_t kCutMaxWidth = static_cast<uint32_t>(kCutMaxRowBytes * 8);
constexpr size_t kCutMaxFlagCount = kCutMaxRowBytes / 8;
constexpr size_t kCutRowBufferSize = kCutMaxRowBytes;
constexpr size_t kCutMaxDataSize = kCutRecordsOffset + size_t{kCutMaxHeight} * kCutMaxRecordLength;

// The two numbers the readers take from the header.
struct CutHeader {
    uint32_t width;   // 0 to 65535
    uint32_t height;  // 0 to kCutMaxHeight
};

// True when the first five bytes of data are exactly "CUT_V".
bool HasCutSignature(const uint8_t* data);

// Width and height from bytes 48 to 51 of data (at least 52 bytes must be there).
CutHeader ReadCutHeader(const uint8_t* data);

// Bytes that carry one row's pixels; 0 for width 0.
size_t CutRowBytes(uint32_t width);

// Flag bytes in a record for rows of rowBytes bytes; 0 for 0.
size_t CutFlagCount(size_t rowBytes);

}  // namespace cutload::core

#endif
