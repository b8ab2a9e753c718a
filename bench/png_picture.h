// The benchmark pictures as 1-bit grayscale PNG files in memory, written and
// read with libpng: the yardstick of a common decoder for the same pixels.
#ifndef BENCH_PNG_PICTURE_H
#define BENCH_PNG_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Top-down rows of (width + 7) / 8 bytes, a set bit white; empty on failure.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const uint8_t* rows);

// Decodes the PNG into `bits`, rows bottom-up `stride` bytes apart, as a DIB
// holds them; false on any libpng error.
bool DecodePng(const std::vector<uint8_t>& png, uint8_t* bits, size_t stride);

#endif
