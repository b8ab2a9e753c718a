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
