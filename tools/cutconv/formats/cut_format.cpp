#include "tools/cutconv/formats/cut_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/cutconv/formats/file_signatures.h"

std::string QuotedSignature(const uint8_t* data) {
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

namespace {

std::string Bytes(size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string Records(uint32_t count) { return std::to_string(count) + (count == 1 ? " record" : " records"); }

}  // namespace

std::string DescribeDecodeFailure(const cutload_failure& failure) {
    char line[256];
    cutload_describe_failure(&failure, line, sizeof line);
    return line;
}

CutReport ReadCutPicture(const uint8_t* data, size_t size, BitPicture* picture) {
    CutReport report;
    report.dataSize = size;
    if (!cutload_has_signature(data, size)) {
        if (const char* format = NameFileFormat(data, size)) {
            report.result = Fault(ConvertFault::kOtherFormat, std::string(format) + ", not CUT");
            return report;
        }
    }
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
            report.hasHeader = true;
            report.result = Fault(ConvertFault::kTooWide,
                                  std::to_string(report.header.width) + " pixels wide; the plug-in reads at most " +
                                      std::to_string(CUTLOAD_MAX_WIDTH) + ", so the rows are not decoded");
            return report;
        case CUTLOAD_EMPTY:
            report.hasHeader = true;
            report.result = Fault(ConvertFault::kNoPixels, "the header gives a width or height of 0");
            return report;
        case CUTLOAD_BROKEN:
        case CUTLOAD_RECORD_TOO_LONG:  // the encoder's statuses: never the header's
        case CUTLOAD_TOO_TALL: break;
    }
    report.hasHeader = true;
    // Decoded straight into the picture's rows (its own or a scratch one for info).
    BitPicture scratch;
    BitPicture* into = picture != nullptr ? picture : &scratch;
    into->Reset(report.header.width, report.header.height);
    cutload_failure failure;
    if (cutload_decode(data, size, into->Row(0), static_cast<ptrdiff_t>(into->stride()), &failure) != CUTLOAD_OK) {
        into->Reset(0, 0);
        report.wellFormedRecords = failure.row;
        report.result = Fault(ConvertFault::kBrokenData, DescribeDecodeFailure(failure));
        return report;
    }
    report.wellFormedRecords = report.header.height;
    return report;
}

std::string CutReportLine(const CutReport& report) {
    if (!report.hasHeader) return DescribeResult(report.result);
    std::string line = std::to_string(report.header.width) + " x " + std::to_string(report.header.height);
    switch (report.result.fault) {
        case ConvertFault::kNone:
            return line + ", " + Records(report.wellFormedRecords) + ", well formed";
        case ConvertFault::kBrokenData:
            return line + ", " + std::to_string(report.wellFormedRecords) + " of " +
                   Records(report.header.height) + " well formed, " + DescribeResult(report.result);
        default:
            return line + ", " + DescribeResult(report.result);
    }
}

namespace {

// A pipe says nothing of its length, and its writer may keep it open:
// libcutload follows the records' length bytes as they come, and reading
// stops as soon as the last one (and the 64 bytes every picture has) is in.
// Each read asks only for bytes the picture surely takes, so none waits for
// a byte that is not needed; refused or broken, the bytes read are all the
// decode needs to say why.
size_t ReadRecordByRecord(InputStream* input, ByteBuffer* data) {
    uint8_t* bytes = data->Reserve(CUTLOAD_MAX_DATA_SIZE);  // only the pages written are ever touched
    size_t have = 0;
    cutload_extent extent = {};
    while (cutload_find_extent(bytes, have, &extent) == CUTLOAD_OK && extent.end == 0) {
        const size_t got = input->Read(bytes + have, extent.needed);
        have += got;
        if (got < extent.needed) break;  // the end of the input, or a read error the caller reports
    }
    return have;
}

}  // namespace

ConvertResult ReadCutData(InputStream* input, ByteBuffer* data, size_t* size) {
    if (input->HasKnownLength()) {
        // A file that does not begin with the signature is refused from its
        // first bytes, whatever its length.
        const size_t first = input->Fill(CUTLOAD_MIN_DATA_SIZE);
        const size_t limit = cutload_has_signature(input->Peek(), first) ? CUTLOAD_MAX_DATA_SIZE : CUTLOAD_MIN_DATA_SIZE;
        *size = input->ReadUpTo(limit, data);
    } else {
        *size = ReadRecordByRecord(input, data);
    }
    if (input->Failed() != 0) return Fault(ConvertFault::kCannotRead, std::strerror(input->Failed()));
    return ConvertResult();
}

ConvertResult EncodeCut(const BitPicture& picture, std::vector<uint8_t>* bytes) {
    bytes->resize(cutload_encode_bound(picture.width(), picture.height()));
    size_t size = 0;
    cutload_failure failure;
    const cutload_status status =
        cutload_encode(picture.width(), picture.height(), picture.Row(0), static_cast<ptrdiff_t>(picture.stride()),
                       bytes->data(), bytes->size(), &size, &failure);
    bytes->resize(size);
    switch (status) {
        case CUTLOAD_OK: return ConvertResult();
        case CUTLOAD_TOO_WIDE:
            return Fault(ConvertFault::kTooWide, "the picture is " + std::to_string(picture.width()) +
                                                     " pixels wide; CUT pictures are at most " +
                                                     std::to_string(CUTLOAD_MAX_WIDTH) + " pixels wide");
        case CUTLOAD_RECORD_TOO_LONG: return Fault(ConvertFault::kCannotEncode, DescribeDecodeFailure(failure));
        default: return Fault(ConvertFault::kCannotEncode, cutload_status_text(status));
    }
}
