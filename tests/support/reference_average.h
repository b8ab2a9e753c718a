// A plain area average of 1-bit rows, the yardstick of cutload_scale_to_grey:
// each output pixel summed over every source pixel it overlaps, one at a
// time, with no shared code.
#ifndef TESTS_SUPPORT_REFERENCE_AVERAGE_H
#define TESTS_SUPPORT_REFERENCE_AVERAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Top-down rows `rowStep` bytes apart, 1 bit a pixel, the leftmost in the
// top bit, set = white, averaged to outWidth x outHeight greys, packed a row
// at a time: 255 times the white share of the area each output pixel
// covers, to the nearest level, a half up. Sizes of at least 1.
std::vector<uint8_t> ReferenceGreyAverage(const uint8_t* rows, size_t rowStep, uint32_t width, uint32_t height,
                                          uint32_t outWidth, uint32_t outHeight);

#endif
