#include "tools/cutconv/cut_reading.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cut/row_record.h"
#include "picture/dib_layout.h"

namespace {

// The first five bytes as a quoted string, unprintable bytes as \xNN.
std::string QuotedSignature(const uint8_t* data) {
    std::string text = "\"";
    for (size_t i = 0; i < kCutSignatureSize; ++i) {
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

// Top-down rows from the decode's bottom-up DIB rows.
void RowsFromDib(const std::vector<uint8_t>& bits, size_t stride, BitPicture* picture) {
    const size_t rowBytes = PictureRowBytes(*picture);
    picture->rows.assign(rowBytes * picture->height, 0);
    for (uint32_t r = 0; r < picture->height; ++r) {
        const uint8_t* dibRow = bits.data() + (picture->height - 1 - r) * stride;
        std::copy(dibRow, dibRow + rowBytes, picture->rows.begin() + r * rowBytes);
    }
}

}  // namespace

std::string DescribeDecodeFailure(const CutDecodeFailure& failure) {
    const RecordCheck& check = failure.check;
    std::string text = "row " + std::to_string(failure.row) + ": " + RecordFaultText(check.fault);
    switch (check.fault) {
        case RecordFault::kPastEnd:
            text += " (needs " + Bytes(check.needed) + ", " + std::to_string(check.available) + " left)";
            break;
        case RecordFault::kMissingFlags:
        case RecordFault::kMissingLiterals:
            text += " (needs " + Bytes(check.needed) + ", its length byte says " +
                    std::to_string(check.available) + ")";
            break;
        case RecordFault::kNone:
        case RecordFault::kNoLengthByte:
        case RecordFault::kZeroLength:
            break;
    }
    return text + "; the record starts at byte " + std::to_string(kCutRecordsOffset + failure.recordOffset);
}

CutReport ReadCutPicture(const uint8_t* data, size_t size, BitPicture* picture) {
    CutReport report;
    report.dataSize = size;
    if (size < kCutMinimumDataSize) {
        report.result = Fault(ConvertFault::kTooShort,
                              "only " + Bytes(size) + "; a CUT picture has at least 64");
        return report;
    }
    if (!HasCutSignature(data)) {
        report.result = Fault(ConvertFault::kNotCutPicture,
                              "the data begins with " + QuotedSignature(data) + " instead of \"CUT_V\"");
        return report;
    }
    report.hasHeader = true;
    report.header = ReadCutHeader(data);
    if (report.header.width > kCutMaxWidth) {
        // The core's row buffers stop at 2048 pixels, as the plug-in's do: reported, not decoded.
        report.result = Fault(ConvertFault::kTooWide,
                              std::to_string(report.header.width) +
                                  " pixels wide; the plug-in reads at most 2048, so the rows are not decoded");
        return report;
    }
    const size_t stride = DibStride(report.header.width);
    std::vector<uint8_t> bits(static_cast<size_t>(DibImageSize(report.header)));
    CutDecodeFailure failure = {};
    const ResultCode code = DecodeCutRows(data + kCutRecordsOffset, data + size, report.header,
                                          bits.data(), stride, &failure);
    if (code != kResultSuccess) {
        report.wellFormedRecords = failure.row;
        report.result = Fault(ConvertFault::kBrokenData, DescribeDecodeFailure(failure));
        return report;
    }
    report.wellFormedRecords = report.header.height;
    if (picture != nullptr) {
        picture->width = report.header.width;
        picture->height = report.header.height;
        RowsFromDib(bits, stride, picture);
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
        default:
            return line + ", " + DescribeResult(report.result);
    }
}
