#include "cut/cut_decode.h"

#include <cstring>

#include "cut/fast_row_decode.h"

namespace {

void NoteFailure(uint32_t row, const uint8_t* position, const uint8_t* records,
                 const RecordCheck& check, CutDecodeFailure* failure) {
    if (failure == nullptr) return;
    failure->row = row;
    failure->recordOffset = static_cast<size_t>(position - records);
    failure->check = check;
}

// The row decoding step by step, as the format defines it: copy the record,
// expand it into a row difference, XOR that into the previous row, copy the
// row out. It takes repeat records too.
void DecodeRowPlain(const uint8_t* record, int32_t, int32_t rowBytes, RowDecodeState* state,
                    uint8_t* destination) {
    std::memcpy(state->record, record, record[0]);
    ExpandRowRecord(state->record, rowBytes, state->difference);
    ApplyRowDifference(state, state->difference, rowBytes, state->row);
    std::memcpy(destination, state->row, static_cast<size_t>(rowBytes));
}

// How one path decodes a row; copyRow, when there is one, takes the repeat
// records (length 1), which are a plain copy of the previous row.
struct RowCode {
    FastRowDecoder decodeRow;
    FastRowCopier copyRow;
};

RowCode RowCodeOf(RowCodePath path) {
    switch (path) {
        case RowCodePath::kPlain: return {DecodeRowPlain, nullptr};
        case RowCodePath::kSsse3: return {DecodeRowWithSsse3, CopyRowWithSsse3};
        case RowCodePath::kTable: break;
    }
    return {DecodeRowWithTable, CopyRowWithTable};
}

// Each record checked, then decoded straight into its DIB row.
ResultCode DecodeRows(RowCode code, const uint8_t* records, const uint8_t* end, CutHeader header,
                      uint8_t* bits, size_t stride, CutDecodeFailure* failure) {
    RowDecodeState state;
    ResetPreviousRow(&state);
    // A record too near the end of the data for the decoders' 8-byte loads is
    // copied here first; the zero tail is loaded and never used.
    uint8_t paddedRecord[kCutMaxRecordLength + kFastRowReadSlack] = {};
    const int32_t rowBytes = CutRowBytes(header.width);
    const int32_t flagCount = CutFlagCount(rowBytes);
    const size_t padBytes = stride - static_cast<size_t>(rowBytes);

    const uint8_t* position = records;
    // Rows go bottom-up: the first record fills the last DIB row in memory.
    size_t destinationOffset = header.height == 0 ? 0 : (header.height - 1) * stride;
    for (uint32_t row = 0; row < header.height; ++row) {
        const RecordCheck check = CheckRowRecord(position, end, flagCount);
        if (check.fault != RecordFault::kNone) {
            NoteFailure(row, position, records, check, failure);
            return kResultBrokenData;
        }
        if (stride != 0) {  // width 0: the records are consumed, no pixel is produced
            uint8_t* destination = bits + destinationOffset;
            if (check.length == kCutRepeatRowLength && code.copyRow != nullptr) {
                code.copyRow(state.previousRow, rowBytes, destination);
            } else {
                const uint8_t* record = position;
                if (static_cast<size_t>(end - position) < check.length + kFastRowReadSlack) {
                    std::memcpy(paddedRecord, position, check.length);
                    record = paddedRecord;
                }
                code.decodeRow(record, flagCount, rowBytes, &state, destination);
            }
            if (padBytes != 0) std::memset(destination + rowBytes, 0, padBytes);
        }
        position += check.length;
        destinationOffset -= stride;  // wraps after the last row, which is never used
    }
    return kResultSuccess;
}

}  // namespace

ResultCode DecodeCutRowsUsing(RowCodePath path, const uint8_t* records, const uint8_t* end,
                              CutHeader header, uint8_t* bits, size_t stride,
                              CutDecodeFailure* failure) {
    if (!RowCodePathRuns(path)) path = RowCodePath::kTable;
    return DecodeRows(RowCodeOf(path), records, end, header, bits, stride, failure);
}

ResultCode DecodeCutRows(const uint8_t* records, const uint8_t* end, CutHeader header,
                         uint8_t* bits, size_t stride, CutDecodeFailure* failure) {
    return DecodeCutRowsUsing(FastestRowCodePath(), records, end, header, bits, stride, failure);
}
