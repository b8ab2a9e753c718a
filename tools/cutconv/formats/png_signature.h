// The eight bytes every PNG file begins with.
#ifndef TOOLS_CUTCONV_FORMATS_PNG_SIGNATURE_H
#define TOOLS_CUTCONV_FORMATS_PNG_SIGNATURE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Recognises a PNG by its first eight bytes, comparing them with one fixed array.
constexpr size_t kPngSignatureSize = 8;
constexpr uint8_t kPngSignature[kPngSignatureSize] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline bool HasPngSignature(const uint8_t* data, size_t size) {
    // The size test comes first, so memcmp never reads past shorter data.
    return size >= kPngSignatureSize && std::memcmp(data, kPngSignature, kPngSignatureSize) == 0;
}

#endif
