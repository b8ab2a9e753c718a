// The CUT writer: the shortest records for a picture, into memory the caller
// owns. The plug-in never writes CUT data; the library's cutload_encode, and
// through it the converter and the bindings, do.
#ifndef CUT_CUT_ENCODE_H
#define CUT_CUT_ENCODE_H

#include <cstddef>
#include <cstdint>

namespace cutload::core {

enum class CutEncodeFault {
    kNone = 0,
    kRecordTooLong,  // a row differs from the one above in more bytes than a record holds
};

struct CutEncodeResult {
    CutEncodeFault fault;
    size_t size;             // kNone: the bytes written
    uint32_t row;            // kRecordTooLong: the row that could not be written
    size_t recordOffset;     // kRecordTooLong: where its record would have begun
    size_t literalsNeeded;   // kRecordTooLong: that row's non-zero difference bytes
    size_t literalsAllowed;  // kRecordTooLong: the most one record of this width holds
};

// The most literal bytes one record holds for this width: 255 - 1 - F, capped
// at the row bytes. width is at most kCutMaxWidth.
size_t CutMaxLiteralsPerRecord(uint32_t width);

// The most bytes EncodeCutPicture writes for such a picture: the header, one
// longest record per row, and never fewer than kCutMinimumDataSize.
// width is at most kCutMaxWidth and height at most kCutMaxHeight.
size_t CutEncodedSizeBound(uint32_t width, uint32_t height);

// Writes the signature, width and height into the first 52 bytes at
// `header`; the other header bytes keep what they hold. Width and height are
// stored as 16-bit numbers (0 to 65535).
void WriteCutHeader(uint32_t width, uint32_t height, uint8_t* header);

// Writes the shortest record for one row difference of rowBytes bytes at
// `out` (its length byte alone when the difference is all zero) and returns
// its length. The non-zero bytes fit one record (CutMaxLiteralsPerRecord).
size_t WriteCutRecord(const uint8_t* difference, size_t rowBytes, uint8_t* out);

// Encodes height rows of CutRowBytes(width) bytes, row r at firstRow + r x
// rowStep, into `out`, which holds CutEncodedSizeBound(width, height) bytes.
// width is 1 to kCutMaxWidth, height 1 to kCutMaxHeight. A row equal to the
// one above becomes a record of length 1; header bytes that no reader
// interprets, and the padding of a picture shorter than 64 bytes, are zero.
// Runs the fastest encode path this CPU has.
CutEncodeResult EncodeCutPicture(uint32_t width, uint32_t height, const uint8_t* firstRow,
                                 ptrdiff_t rowStep, uint8_t* out);

// The ways of finding a row's difference and writing its record; every path
// writes the very same bytes.
enum class CutEncodePath {
    kPlain,  // a byte at a time: the yardstick
    kSsse3,  // 16 bytes at a time with byte compares and shuffles: x86 CPUs with SSSE3
};

// True when this CPU runs the path (kPlain runs everywhere).
bool CutEncodePathRuns(CutEncodePath path);

// EncodeCutPicture by the given path, which must run on this CPU.
CutEncodeResult EncodeCutPictureWith(CutEncodePath path, uint32_t width, uint32_t height,
                                     const uint8_t* firstRow, ptrdiff_t rowStep, uint8_t* out);

}  // namespace cutload::core

#endif
