// The CUT writer: the shortest records for a picture. Used by the converter and
// to make the test fixtures and sample pictures; the plug-in never writes CUT data.
#ifndef CUT_CUT_ENCODE_H
#define CUT_CUT_ENCODE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class CutEncodeFault {
    kNone = 0,
    kTooWide,          // wider than kCutMaxWidth
    kTooTall,          // more than kCutMaxHeight rows
    kRecordTooLong,    // a row differs from the one above in more bytes than a record holds
};

struct CutEncodeResult {
    CutEncodeFault fault;
    uint32_t row;            // the row that could not be written (kRecordTooLong)
    size_t literalsNeeded;   // that row's non-zero difference bytes
    size_t literalsAllowed;  // the most one record of this width holds
};

// Encodes a picture given as top-down rows of CutRowBytes(width) bytes each,
// `rowStride` bytes apart, and appends the CUT data to `out`. A row equal to the
// one above becomes a record of length 1. On failure `out` is left as it was.
CutEncodeResult EncodeCutPicture(uint32_t width, uint32_t height, const uint8_t* rows,
                                 size_t rowStride, std::vector<uint8_t>* out);

// The most literal bytes one record holds for this width: 255 - 1 - F, capped at row bytes.
size_t CutMaxLiteralsPerRecord(uint32_t width);

// Writes the signature, width and height into the first 52 bytes
// at `header`; the other header bytes keep what they hold. Width and height
// are stored as 16-bit numbers (0 to 65535).
void WriteCutHeader(uint32_t width, uint32_t height, uint8_t* header);

// Appends the shortest record for one row difference of rowBytes bytes: its
// length byte alone when the difference is all zero. The caller has made sure
// that its non-zero bytes fit one record (CutMaxLiteralsPerRecord).
void AppendCutRecord(const uint8_t* difference, size_t rowBytes, std::vector<uint8_t>* out);

// A sentence saying why encoding failed, e.g. for the converter's messages.
std::string CutEncodeFaultText(const CutEncodeResult& result, uint32_t width);

#endif
