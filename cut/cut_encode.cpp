#include "cut/cut_encode.h"

#include <cstring>

#include "cut/cut_format.h"

namespace cutload::core {

size_t CutMaxLiteralsPerRecord(uint32_t width) {
    const size_t rowBytes = CutRowBytes(width);
    const size_t room = kCutMaxRecordLength - 1 - CutFlagCount(rowBytes);
    return rowBytes < room ? rowBytes : room;
}

size_t CutEncodedSizeBound(uint32_t width, uint32_t height) {
    const size_t longestRecord =
        1 + CutFlagCount(CutRowBytes(width)) + CutMaxLiteralsPerRecord(width);
    const size_t bound = kCutRecordsOffset + size_t{height} * longestRecord;
    return bound < kCutMinimumDataSize ? kCutMinimumDataSize : bound;
}

void WriteCutHeader(uint32_t width, uint32_t height, uint8_t* header) {
    std::memcpy(header, "CUT_V", kCutSignatureSize);
    header[kCutWidthOffset] = static_cast<uint8_t>(width >> 8);
    header[kCutWidthOffset + 1] = static_cast<uint8_t>(width);
    header[kCutHeightOffset] = static_cast<uint8_t>(height >> 8);
    header[kCutHeightOffset + 1] = static_cast<uint8_t>(height);
}

size_t WriteCutRecord(const uint8_t* difference, size_t rowBytes, uint8_t* out) {
    const size_t flagCount = CutFlagCount(rowBytes);
    uint8_t* flags = out + 1;
    uint8_t* literal = flags + flagCount;
    std::memset(flags, 0, flagCount);
    for (size_t i = 0; i < rowBytes; ++i) {
        if (difference[i] == 0) continue;
        flags[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
        *literal++ = difference[i];
    }
    if (literal == flags + flagCount) {
        out[0] = kCutRepeatRowLength;
        return 1;
    }
    const size_t length = static_cast<size_t>(literal - out);
    out[0] = static_cast<uint8_t>(length);
    return length;
}

CutEncodeResult EncodeCutPicture(uint32_t width, uint32_t height, const uint8_t* firstRow,
                                 ptrdiff_t rowStep, uint8_t* out) {
    CutEncodeResult result = {CutEncodeFault::kNone, 0, 0, 0, 0, 0};
    const size_t rowBytes = CutRowBytes(width);
    const size_t maxLiterals = CutMaxLiteralsPerRecord(width);

    std::memset(out, 0, kCutRecordsOffset);
    WriteCutHeader(width, height, out);
    size_t size = kCutRecordsOffset;

    uint8_t previous[kCutRowBufferSize] = {};
    uint8_t difference[kCutRowBufferSize];
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* row = firstRow + static_cast<ptrdiff_t>(r) * rowStep;
        size_t literalCount = 0;
        for (size_t i = 0; i < rowBytes; ++i) {
            difference[i] = row[i] ^ previous[i];
            literalCount += difference[i] != 0;
            previous[i] = row[i];
        }
        if (literalCount > maxLiterals) {
            result.fault = CutEncodeFault::kRecordTooLong;
            result.row = r;
            result.recordOffset = size;
            result.literalsNeeded = literalCount;
            result.literalsAllowed = maxLiterals;
            return result;
        }
        size += WriteCutRecord(difference, rowBytes, out + size);
    }
    // Picture data is at least 64 bytes; a tiny picture is padded with bytes no record claims.
    if (size < kCutMinimumDataSize) {
        std::memset(out + size, 0, kCutMinimumDataSize - size);
        size = kCutMinimumDataSize;
    }
    result.size = size;
    return result;
}

}  // namespace cutload::core
