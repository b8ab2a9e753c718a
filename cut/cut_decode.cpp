#include "cut/cut_decode.h"

#include <cstring>

namespace {

void NoteFailure(uint32_t row, const uint8_t* position, const uint8_t* records,
                 const RecordCheck& check, CutDecodeFailure* failure) {
    if (failure == nullptr) return;
    failure->row = row;
    failure->recordOffset = static_cast<size_t>(position - records);
    failure->check = check;
}

// Each record checked, then decoded straight into its row.
bool DecodeRows(RowCode code, const uint8_t* records, const uint8_t* end, CutHeader header,
                uint8_t* firstRow, ptrdiff_t rowStep, CutDecodeFailure* failure) {
    RowDecodeState state;
    ResetPreviousRow(&state);
    // A record too near the end of the data for the decoders' 8-byte loads is
    // copied here first; the zero tail is loaded and never used.
    uint8_t paddedRecord[kCutMaxRecordLength + kFastRowReadSlack] = {};
    const int32_t rowBytes = CutRowBytes(header.width);
    const int32_t flagCount = CutFlagCount(rowBytes);

    const uint8_t* position = records;
    for (uint32_t row = 0; row < header.height; ++row) {
        const RecordCheck check = CheckRowRecord(position, end, flagCount, code.countSetBits);
        if (check.fault != RecordFault::kNone) {
            NoteFailure(row, position, records, check, failure);
            return false;
        }
        // Formed for the rows that are written only: no pointer past the last.
        uint8_t* destination = firstRow + static_cast<ptrdiff_t>(row) * rowStep;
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
        position += check.length;
    }
    return true;
}

}  // namespace

bool DecodeCutRowsUsing(RowCodePath path, const uint8_t* records, const uint8_t* end,
                        CutHeader header, uint8_t* firstRow, ptrdiff_t rowStep,
                        CutDecodeFailure* failure) {
    return DecodeRows(RowCodeOf(path), records, end, header, firstRow, rowStep, failure);
}

bool DecodeCutRows(const uint8_t* records, const uint8_t* end, CutHeader header,
                   uint8_t* firstRow, ptrdiff_t rowStep, CutDecodeFailure* failure) {
    return DecodeCutRowsUsing(FastestRowCodePath(), records, end, header, firstRow, rowStep,
                              failure);
}
