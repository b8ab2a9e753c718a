// Why a file could not be examined or converted: a named code and the details.
#ifndef TOOLS_CUTCONV_CONVERT_FAULT_H
#define TOOLS_CUTCONV_CONVERT_FAULT_H

#include <string>

enum class ConvertFault {
    kNone = 0,
    kCannotRead,        // the input file cannot be opened or read
    kTooShort,          // fewer than 64 bytes of CUT data
    kNotCutPicture,     // the data does not begin with "CUT_V"
    kOtherFormat,       // the first bytes name another format that cutconv does not read
    kTooWide,           // wider than the plug-in (and the core) reads
    kBrokenData,        // a row record is malformed or runs past the end
    kBadPng,            // libpng refused the input
    kBadNetpbm,         // a netpbm picture (P1 to P7) that is malformed or cut short
    kBadBmp,            // a BMP picture that is malformed, cut short or compressed
    kUnknownFormat,     // the data is no picture cutconv reads
    kTooManyColours,    // more than two colours and no tone rule given
    kCannotEncode,      // the CUT writer refused the picture
    kNoPixels,          // width or height 0: refused for every output format
    kOutputExists,      // the output is there already and --force was not given
    kNotRegularFile,    // the output's name is a link, a device, a named pipe or a folder
    kCannotWrite,       // the output (or its temporary file) cannot be written
    kDuplicateOutput,   // two inputs of one batch would write the same file
    kSameFile,          // the output is the input itself (even with --force)
    kNoPngSupport,      // a PNG to read or write, and this cutconv was built without libpng
};

struct ConvertResult {
    ConvertFault fault = ConvertFault::kNone;
    std::string detail;  // what exactly, e.g. "row 17: the record runs past ..."
};

inline bool Succeeded(const ConvertResult& result) { return result.fault == ConvertFault::kNone; }

// A short name for the fault, e.g. "broken data".
const char* ConvertFaultText(ConvertFault fault);

// The name followed by the detail: "broken data: row 17: ...".
std::string DescribeResult(const ConvertResult& result);

ConvertResult Fault(ConvertFault fault, std::string detail);

#endif
