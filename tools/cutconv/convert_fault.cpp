/*
 * Turns fault codes into the words a user sees and builds the results that carry them. Code that
 * fails calls Fault with a code and a detail, and DescribeResult later joins the two into one line
 * for the terminal or a report.
 */
#include "tools/cutconv/convert_fault.h"

#include <utility>

// Returns string literals, so the pointer stays valid and must not be freed. The switch has no
// default, which lets a compiler warn when a new enumerator has no text; a value outside the
// enumeration reaches the last return.
const char* ConvertFaultText(ConvertFault fault) {
    switch (fault) {
        case ConvertFault::kNone: return "converted";
        case ConvertFault::kCannotRead: return "cannot read the input";
        case ConvertFault::kTooShort: return "too short for a CUT picture";
        case ConvertFault::kNotCutPicture: return "not a CUT picture";
        case ConvertFault::kOtherFormat: return "another format";
        case ConvertFault::kTooWide: return "too wide";
        case ConvertFault::kBrokenData: return "broken data";
        case ConvertFault::kBadPng: return "unreadable PNG";
        case ConvertFault::kBadNetpbm: return "unreadable netpbm picture";
        case ConvertFault::kBadBmp: return "unreadable BMP";
        case ConvertFault::kUnknownFormat: return "not a picture cutconv reads";
        case ConvertFault::kTooManyColours: return "more than two colours";
        case ConvertFault::kCannotEncode: return "cannot be written as CUT";
        case ConvertFault::kNoPixels: return "no pixels";
        case ConvertFault::kOutputExists: return "not overwritten";
        case ConvertFault::kNotRegularFile: return "not replaced";
        case ConvertFault::kCannotWrite: return "cannot write the output";
        case ConvertFault::kDuplicateOutput: return "duplicate output";
        case ConvertFault::kSameFile: return "output is the input";
        case ConvertFault::kNoPngSupport: return "no PNG support";
    }
    return "unknown fault";
}

// An empty detail adds no colon either: kNoPixels alone gives "no pixels".
std::string DescribeResult(const ConvertResult& result) {
    std::string text = ConvertFaultText(result.fault);
    if (!result.detail.empty()) text += ": " + result.detail;
    return text;
}

ConvertResult Fault(ConvertFault fault, std::string detail) {
    ConvertResult result;
    result.fault = fault;
    result.detail = std::move(detail);
    return result;
}
