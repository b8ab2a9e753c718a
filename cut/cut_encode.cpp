#include "cut/cut_encode.h"

#include <cstring>

#include "cut/cut_format.h"

size_t CutMaxLiteralsPerRecord(uint32_t width) {
    const size_t rowBytes = static_cast<size_t>(CutRowBytes(width));
    const size_t room = kCutMaxRecordLength - 1 - static_cast<size_t>(CutFlagCount(CutRowBytes(width)));
    return rowBytes < room ? rowBytes : room;
}

void WriteCutHeader(uint32_t width, uint32_t height, uint8_t* header) {
    std::memcpy(header, "CUT_V", kCutSignatureSize);
    header[kCutWidthOffset] = static_cast<uint8_t>(width >> 8);
    header[kCutWidthOffset + 1] = static_cast<uint8_t>(width);
    header[kCutHeightOffset] = static_cast<uint8_t>(height >> 8);
    header[kCutHeightOffset + 1] = static_cast<uint8_t>(height);
}

void AppendCutRecord(const uint8_t* difference, size_t rowBytes, std::vector<uint8_t>* out) {
    const size_t flagCount = static_cast<size_t>(CutFlagCount(static_cast<int32_t>(rowBytes)));
    uint8_t flags[kCutMaxFlagCount] = {};
    uint8_t literals[kCutRowBufferSize];
    size_t literalCount = 0;
    for (size_t i = 0; i < rowBytes; ++i) {
        if (difference[i] == 0) continue;
        flags[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
        literals[literalCount++] = difference[i];
    }
    if (literalCount == 0) {
        out->push_back(kCutRepeatRowLength);
        return;
    }
    out->push_back(static_cast<uint8_t>(1 + flagCount + literalCount));
    out->insert(out->end(), flags, flags + flagCount);
    out->insert(out->end(), literals, literals + literalCount);
}

CutEncodeResult EncodeCutPicture(uint32_t width, uint32_t height, const uint8_t* rows,
                                 size_t rowStride, std::vector<uint8_t>* out) {
    CutEncodeResult result = {CutEncodeFault::kNone, 0, 0, 0};
    if (width > kCutMaxWidth) {
        result.fault = CutEncodeFault::kTooWide;
        return result;
    }
    if (height > kCutMaxHeight) {
        result.fault = CutEncodeFault::kTooTall;
        return result;
    }
    const size_t rowBytes = static_cast<size_t>(CutRowBytes(width));
    const size_t maxLiterals = CutMaxLiteralsPerRecord(width);

    std::vector<uint8_t> data(kCutRecordsOffset, 0);
    WriteCutHeader(width, height, data.data());

    uint8_t previous[kCutRowBufferSize] = {};
    uint8_t difference[kCutRowBufferSize];
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* row = rows + r * rowStride;
        size_t literalCount = 0;
        for (size_t i = 0; i < rowBytes; ++i) {
            difference[i] = row[i] ^ previous[i];
            if (difference[i] != 0) ++literalCount;
            previous[i] = row[i];
        }
        if (literalCount > maxLiterals) {
            result.fault = CutEncodeFault::kRecordTooLong;
            result.row = r;
            result.literalsNeeded = literalCount;
            result.literalsAllowed = maxLiterals;
            return result;
        }
        AppendCutRecord(difference, rowBytes, &data);
    }
    // Picture data is at least 64 bytes; a tiny picture is padded with bytes no record claims.
    if (data.size() < kCutMinimumDataSize) data.resize(kCutMinimumDataSize, 0);
    out->insert(out->end(), data.begin(), data.end());
    return result;
}

std::string CutEncodeFaultText(const CutEncodeResult& result, uint32_t width) {
    switch (result.fault) {
        case CutEncodeFault::kNone: return "encoded";
        case CutEncodeFault::kTooWide:
            return "the picture is " + std::to_string(width) +
                   " pixels wide; CUT pictures this decoder reads are at most " +
                   std::to_string(kCutMaxWidth) + " pixels wide";
        case CutEncodeFault::kTooTall:
            return "the picture has more than " + std::to_string(kCutMaxHeight) +
                   " rows, the most a CUT header can hold";
        case CutEncodeFault::kRecordTooLong:
            return "row " + std::to_string(result.row) + " differs from the row above in " +
                   std::to_string(result.literalsNeeded) + " bytes; one CUT record of this width holds at most " +
                   std::to_string(result.literalsAllowed);
    }
    return "unknown fault";
}
