#include "cut/cut_decode.h"

#include <cstring>

ResultCode DecodeCutRows(const uint8_t* records, const uint8_t* end, CutHeader header,
                         uint8_t* bits, size_t stride, CutDecodeFailure* failure) {
    RowDecodeState state;
    ResetPreviousRow(&state);
    const int32_t rowBytes = CutRowBytes(header.width);
    const int32_t flagCount = CutFlagCount(rowBytes);
    const size_t padBytes = stride - static_cast<size_t>(rowBytes);

    const uint8_t* position = records;
    // Rows go bottom-up: the first record fills the last DIB row in memory.
    size_t destinationOffset = header.height == 0 ? 0 : (header.height - 1) * stride;
    for (uint32_t row = 0; row < header.height; ++row) {
        const RecordCheck check = CheckRowRecord(position, end, flagCount);
        if (check.fault != RecordFault::kNone) {
            if (failure) {
                failure->row = row;
                failure->recordOffset = static_cast<size_t>(position - records);
                failure->check = check;
            }
            return kResultBrokenData;
        }
        std::memcpy(state.record, position, check.length);
        ExpandRowRecord(state.record, rowBytes, state.difference);
        ApplyRowDifference(&state, state.difference, rowBytes, state.row);
        if (stride != 0) {  // width 0: the records are consumed, no pixel is produced
            uint8_t* destination = bits + destinationOffset;
            std::memcpy(destination, state.row, static_cast<size_t>(rowBytes));
            std::memset(destination + rowBytes, 0, padBytes);
        }
        position += check.length;
        destinationOffset -= stride;  // wraps after the last row, which is never used
    }
    return kResultSuccess;
}
