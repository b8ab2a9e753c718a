// CUT pictures through libcutload: reading them, saying where and why one is
// not well formed, and writing them.
#ifndef TOOLS_CUTCONV_FORMATS_CUT_FORMAT_H
#define TOOLS_CUTCONV_FORMATS_CUT_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/cutconv/convert_fault.h"
#include "cutload.h"
#include "tools/cutconv/files/input_stream.h"
#include "tools/cutconv/formats/bit_picture.h"

struct CutReport {
    ConvertResult result;        // kNone, kTooShort, kNotCutPicture, kOtherFormat, kTooWide,
                                 // kNoPixels or kBrokenData
    size_t dataSize = 0;
    bool hasHeader = false;      // at least 64 bytes that begin with "CUT_V"
    cutload_info header = {0, 0, 0};
    uint32_t wellFormedRecords = 0;  // records decoded before the first fault
};

// Checks and decodes CUT data the way the plug-in does. The picture, when not
// null, receives the rows of a well-formed picture, decoded straight into
// its layout; after a failure it is empty.
CutReport ReadCutPicture(const uint8_t* data, size_t size, BitPicture* picture);

// The CUT data of an input into `data`: the first bytes, and the rest only
// when they begin with "CUT_V", at most CUTLOAD_MAX_DATA_SIZE bytes in all
// (what lies beyond cannot belong to the picture); from a pipe, no byte
// after the last record. kCannotRead on a read error.
ConvertResult ReadCutData(InputStream* input, ByteBuffer* data, size_t* size);

// "row 17: the record runs past the end of the data (needs 40 bytes, 12 left);
// the record starts at byte 295".
std::string DescribeDecodeFailure(const cutload_failure& failure);

// The picture as CUT data: kTooWide, or kCannotEncode naming the row that
// no record holds.
ConvertResult EncodeCut(const BitPicture& picture, std::vector<uint8_t>* bytes);

// The first five bytes as a quoted string, unprintable bytes as \xNN.
std::string QuotedSignature(const uint8_t* data);

// One line for `cutconv info`: size, records, and whether it is well formed.
std::string CutReportLine(const CutReport& report);

#endif
