// libcutload's interface over the core: the header checked once, here, and
// the core's record faults turned into the library's status and failure.
#include "cutload.h"

#include <cstdint>
#include <cstring>

#include "cut/cut_decode.h"
#include "cut/cut_format.h"
#include "cut/row_record.h"
#include "lib/row_step.h"

using namespace cutload::core;
using cutload::lib::RowStepFits;

// The checks below go by the core's constants while the status texts print the public ones, so a
// mismatch would make a message state a limit other than the one applied; these lines stop the
// build instead.
static_assert(CUTLOAD_SIGNATURE_SIZE == kCutSignatureSize, "one signature");
static_assert(CUTLOAD_MIN_DATA_SIZE == kCutMinimumDataSize, "one minimum size");
static_assert(CUTLOAD_MAX_WIDTH == kCutMaxWidth, "one widest picture");
static_assert(CUTLOAD_MAX_ROW_BYTES == kCutMaxRowBytes, "one widest row");
static_assert(CUTLOAD_MAX_HEIGHT == kCutMaxHeight, "one tallest picture");
static_assert(CUTLOAD_RECORDS_OFFSET == kCutRecordsOffset, "one place where the records begin");
static_assert(CUTLOAD_MAX_RECORD_SIZE == kCutMaxRecordLength, "one longest record");
static_assert(CUTLOAD_MAX_DATA_SIZE == kCutMaxDataSize, "one longest picture");

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// RecordFault gains one. CUTLOAD_FAULT_TOO_MANY_CHANGES has no case because cutload_encode sets it
// itself.
cutload_fault FaultOf(RecordFault fault) {
    switch (fault) {
        case RecordFault::kNone: return CUTLOAD_FAULT_NONE;
        case RecordFault::kNoLengthByte: return CUTLOAD_FAULT_NO_LENGTH_BYTE;
        case RecordFault::kZeroLength: return CUTLOAD_FAULT_ZERO_LENGTH;
        case RecordFault::kPastEnd: return CUTLOAD_FAULT_PAST_END;
        case RecordFault::kMissingFlags: return CUTLOAD_FAULT_MISSING_FLAGS;
        case RecordFault::kMissingLiterals: return CUTLOAD_FAULT_MISSING_LITERALS;
    }
    return CUTLOAD_FAULT_NONE;
}

// Two steps are needed because # does not expand its argument: used directly it would print the
// name CUTLOAD_MIN_DATA_SIZE, not its number. The limits must stay plain literals, as an
// expression would be printed as written.
#define CUTLOAD_TEXT_OF(number) #number
#define CUTLOAD_TEXT(number) CUTLOAD_TEXT_OF(number)

}  // namespace

extern "C" {

// The texts are string literals, so the caller never frees them. A value outside the enumeration,
// which C callers can pass, gets the last line's text rather than null.
const char* cutload_status_text(cutload_status status) {
    switch (status) {
        case CUTLOAD_OK: return "success";
        case CUTLOAD_TOO_SHORT:
            return "too short for a CUT picture (fewer than " CUTLOAD_TEXT(CUTLOAD_MIN_DATA_SIZE) " bytes)";
        case CUTLOAD_NOT_CUT: return "not a CUT picture (the data does not begin with \"CUT_V\")";
        case CUTLOAD_TOO_WIDE:
            return "wider than the " CUTLOAD_TEXT(CUTLOAD_MAX_WIDTH) " pixels the decoder reads";
        case CUTLOAD_EMPTY: return "a picture without pixels (width or height 0)";
        case CUTLOAD_BROKEN: return "broken data (a row record is malformed or runs past the end)";
        case CUTLOAD_INVALID_ARGUMENT:
            return "invalid argument (a null pointer, a row step shorter than a row, or too "
                   "little room for the output)";
        case CUTLOAD_RECORD_TOO_LONG:
            return "a row differs from the row above in more bytes than one CUT record holds";
        case CUTLOAD_TOO_TALL:
            return "taller than the " CUTLOAD_TEXT(CUTLOAD_MAX_HEIGHT) " rows a CUT header can state";
    }
    return "unknown status";
}

const char* cutload_version(void) { return CUTLOAD_VERSION_TEXT; }

// Needs only the signature's bytes, not a whole header, so 1 does not mean that cutload_read_info
// will accept the data.
int cutload_has_signature(const void* data, size_t size) {
    if (data == nullptr || size < kCutSignatureSize) return 0;
    return HasCutSignature(static_cast<const uint8_t*>(data)) ? 1 : 0;
}

// Zeroes *info first, so too short or unsigned data leaves no stale sizes in it. For
// CUTLOAD_TOO_WIDE and CUTLOAD_EMPTY the header's sizes are already filled in, and a caller can
// still show them.
cutload_status cutload_read_info(const void* data, size_t size, cutload_info* info) {
    if (info == nullptr) return CUTLOAD_INVALID_ARGUMENT;
    std::memset(info, 0, sizeof *info);
    // Comes before the null check, so that null data of size 0, such as an empty buffer, is
    // reported as too short and not as a wrong argument.
    if (size < kCutMinimumDataSize) return CUTLOAD_TOO_SHORT;
    if (data == nullptr) return CUTLOAD_INVALID_ARGUMENT;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!HasCutSignature(bytes)) return CUTLOAD_NOT_CUT;
    const CutHeader header = ReadCutHeader(bytes);
    info->width = header.width;
    info->height = header.height;
    info->row_bytes = static_cast<uint32_t>(CutRowBytes(header.width));  // at most 8192
    // Rows wider than the decoder's working rows are refused before any is read.
    if (header.width > kCutMaxWidth) return CUTLOAD_TOO_WIDE;
    if (header.width == 0 || header.height == 0) return CUTLOAD_EMPTY;
    return CUTLOAD_OK;
}

cutload_status cutload_decode(const void* data, size_t size, void* first_row, ptrdiff_t row_step,
                              cutload_failure* failure) {
    // Done before any return: cutload_describe_failure takes a null reason to mean no failure, and
    // only CUTLOAD_BROKEN fills the fields in.
    if (failure != nullptr) std::memset(failure, 0, sizeof *failure);
    if (first_row == nullptr) return CUTLOAD_INVALID_ARGUMENT;
    cutload_info info;
    const cutload_status header = cutload_read_info(data, size, &info);
    if (header != CUTLOAD_OK) return header;
    // The step's magnitude is what counts: with row_bytes 4, steps of 4 and -4 pass this test of
    // length and 3 fails.
    if (!RowStepFits(row_step, info.row_bytes, info.height)) return CUTLOAD_INVALID_ARGUMENT;

    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    CutDecodeFailure broken = {};
    if (DecodeCutRows(bytes + kCutRecordsOffset, bytes + size, CutHeader{info.width, info.height},
                      static_cast<uint8_t*>(first_row), row_step, &broken))
        return CUTLOAD_OK;
    if (failure != nullptr) {
        failure->row = broken.row;
        // The core was handed a pointer to the first record and counts from there; the sum counts
        // from the start of the caller's data.
        failure->offset = kCutRecordsOffset + broken.recordOffset;
        failure->reason = RecordFaultText(broken.check.fault);
        failure->fault = FaultOf(broken.check.fault);
        // What the pair means depends on the fault: for a record past the end, available is the
        // bytes left in the data; for missing flags or literals, it is what the length byte says.
        failure->needed = broken.check.needed;
        failure->available = broken.check.available;
    }
    return CUTLOAD_BROKEN;
}

}  // extern "C"
