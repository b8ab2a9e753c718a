/*
 * Decodes CUT data through the cutload core and turns its status codes into a CutReport. The
 * header is read first and settles the cases in which no row is decoded; otherwise the rows are
 * decoded into a local buffer that reaches the caller's picture only on success. CutReportLine
 * then makes one line of the report, relying on hasHeader to know whether width and height mean
 * anything.
 */
#include "tools/cutconv/cut_reading.h"

#include <algorithm>
#include <cstdio>
#include <vector>


namespace {

// The first five bytes as a quoted string, unprintable bytes as \xNN.
std::string QuotedSignature(const uint8_t* data) {
    // The caller must have at least CUTLOAD_SIGNATURE_SIZE bytes. Quotes and backslashes are
    // escaped as well, so the text stays unambiguous: the bytes 89 50 4E 47 0D come out as
    // "\x89PNG\x0D".
    std::string text = "\"";
    for (size_t i = 0; i < CUTLOAD_SIGNATURE_SIZE; ++i) {
        const uint8_t byte = data[i];
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text + "\"";
}

std::string Bytes(size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

std::string DescribeDecodeFailure(const cutload_failure& failure) {
    char line[256];
    cutload_describe_failure(&failure, line, sizeof line);
    return line;
}

CutReport ReadCutPicture(const uint8_t* data, size_t size, BitPicture* picture) {
    CutReport report;
    report.dataSize = size;
    const cutload_status header = cutload_read_info(data, size, &report.header);
    switch (header) {
        case CUTLOAD_OK: break;
        case CUTLOAD_TOO_SHORT:
            report.result = Fault(ConvertFault::kTooShort,
                                  "only " + Bytes(size) + "; a CUT picture has at least " +
                                      std::to_string(CUTLOAD_MIN_DATA_SIZE));
            return report;
        case CUTLOAD_NOT_CUT:
        case CUTLOAD_INVALID_ARGUMENT:
            report.result = Fault(ConvertFault::kNotCutPicture,
                                  "the data begins with " + QuotedSignature(data) + " instead of \"CUT_V\"");
            return report;
        case CUTLOAD_TOO_WIDE:
            // The header was readable although the picture is refused, so the report can still
            // show its size.
            report.hasHeader = true;
            report.result = Fault(ConvertFault::kTooWide,
                                  std::to_string(report.header.width) + " pixels wide; the plug-in reads at most " +
                                      std::to_string(CUTLOAD_MAX_WIDTH) + ", so the rows are not decoded");
            return report;
        case CUTLOAD_EMPTY:
            report.hasHeader = true;
            report.result = Fault(ConvertFault::kNoPixels, "the header gives a width or height of 0");
            return report;
        // No verdict yet: the decoding below finds the row at fault and the reason.
        case CUTLOAD_BROKEN: break;
    }
    report.hasHeader = true;
    // The cast comes before the multiplication, so the product is computed in size_t. The rows lie
    // row_bytes apart, with no gap between them.
    std::vector<uint8_t> rows(static_cast<size_t>(report.header.row_bytes) * report.header.height);
    cutload_failure failure;
    if (cutload_decode(data, size, rows.data(), static_cast<ptrdiff_t>(report.header.row_bytes), &failure) !=
        CUTLOAD_OK) {
        // The index of the failing row is also the number of good rows before it: a fault in row
        // 17 means that rows 0 to 16 were decoded, 17 records.
        report.wellFormedRecords = failure.row;
        report.result = Fault(ConvertFault::kBrokenData, DescribeDecodeFailure(failure));
        return report;
    }
    report.wellFormedRecords = report.header.height;
    // With a null picture the rows have still been decoded in full, as a check, and are dropped
    // here.
    if (picture != nullptr) {
        picture->width = report.header.width;
        picture->height = report.header.height;
        // Hands the buffer over without copying; the picture's former rows are freed on return.
        picture->rows.swap(rows);
    }
    return report;
}

std::string CutReportLine(const CutReport& report) {
    if (!report.hasHeader) return DescribeResult(report.result);
    std::string line = std::to_string(report.header.width) + " x " + std::to_string(report.header.height);
    switch (report.result.fault) {
        case ConvertFault::kNone:
            return line + ", " + std::to_string(report.wellFormedRecords) + " records, well formed";
        case ConvertFault::kBrokenData:
            return line + ", " + std::to_string(report.wellFormedRecords) + " of " +
                   std::to_string(report.header.height) + " records well formed, " + DescribeResult(report.result);
        // Faults found in the header alone, where a count of records would say nothing: "0 x 480,
        // no pixels: ...".
        default:
            return line + ", " + DescribeResult(report.result);
    }
}
