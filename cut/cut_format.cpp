#include "cut/cut_format.h"

#include <cstring>

namespace {
const uint8_t kCutSignature[kCutSignatureSize] = {'C', 'U', 'T', '_', 'V'};
}

bool HasCutSignature(const uint8_t* data) {
    return std::memcmp(data, kCutSignature, kCutSignatureSize) == 0;
}

CutHeader ReadCutHeader(const uint8_t* data) {
    CutHeader header;
    header.width = static_cast<uint32_t>(data[kCutWidthOffset]) << 8 | data[kCutWidthOffset + 1];
    header.height = static_cast<uint32_t>(data[kCutHeightOffset]) << 8 | data[kCutHeightOffset + 1];
    return header;
}

int32_t CutRowBytes(uint32_t width) {
    return width == 0 ? 0 : static_cast<int32_t>((width - 1) >> 3) + 1;
}

int32_t CutFlagCount(int32_t rowBytes) {
    return rowBytes <= 0 ? 0 : ((rowBytes - 1) >> 3) + 1;
}

void ResetPreviousRow(RowDecodeState* state) {
    std::memset(state->previousRow, 0, sizeof state->previousRow);
}

void ExpandRowRecord(const uint8_t* record, int32_t rowBytes, uint8_t* difference) {
    if (record[0] == kCutRepeatRowLength) {
        if (rowBytes > 0) std::memset(difference, 0, static_cast<size_t>(rowBytes));
        return;
    }
    const int32_t flagCount = CutFlagCount(rowBytes);
    const uint8_t* flags = record + 1;
    const uint8_t* literal = record + 1 + flagCount;
    for (int32_t k = 0; k < flagCount; ++k) {
        const unsigned flag = flags[k];
        for (int bit = 7; bit >= 0; --bit) {
            *difference++ = (flag >> bit & 1) ? *literal++ : 0;
        }
    }
}

void ApplyRowDifference(RowDecodeState* state, const uint8_t* difference, int32_t rowBytes,
                        uint8_t* row) {
    for (int32_t i = 0; i < rowBytes; ++i) {
        state->previousRow[i] ^= difference[i];
        row[i] = state->previousRow[i];
    }
}
