/*
 * Recognises CUT data by its signature, reads the picture size from the header, and works out row
 * and flag byte counts.
 */
#include "cut/cut_format.h"

#include <cstring>

namespace cutload::core {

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

// Width 9 gives (8 >> 3) + 1 = 2; without the zero test, 0 - 1 would wrap to a huge count.
size_t CutRowBytes(uint32_t width) { return width == 0 ? 0 : ((size_t{width} - 1) >> 3) + 1; }

size_t CutFlagCount(size_t rowBytes) { return rowBytes == 0 ? 0 : ((rowBytes - 1) >> 3) + 1; }

}  // namespace cutload::core
