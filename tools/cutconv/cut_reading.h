// Reading CUT data through the core, and saying where and why it is not well formed.
#ifndef TOOLS_CUTCONV_CUT_READING_H
#define TOOLS_CUTCONV_CUT_READING_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "cutload.h"
#include "tools/cutconv/bit_picture.h"
#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/input_stream.h"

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
// (what lies beyond cannot belong to the picture). kCannotRead on a read error.
ConvertResult ReadCutData(InputStream* input, ByteBuffer* data, size_t* size);

// "row 17: the record runs past the end of the data (needs 40 bytes, 12 left);
// the record starts at byte 295".
std::string DescribeDecodeFailure(const cutload_failure& failure);

// One line for `cutconv info`: size, records, and whether it is well formed.
std::string CutReportLine(const CutReport& report);

#endif
