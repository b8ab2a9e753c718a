// Test pictures and CUT bytes: a few bytes by hand, or random pictures through
// the project's encoder.
#ifndef TESTS_SUPPORT_CUT_FIXTURES_H
#define TESTS_SUPPORT_CUT_FIXTURES_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

// A picture as top-down rows of CutRowBytes(width) bytes each.
struct TestPicture {
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> rows;
};

// "CUT_V", 43 filler bytes, width and height, then `records` exactly as given.
std::vector<uint8_t> CutData(uint32_t width, uint32_t height, std::initializer_list<uint8_t> records);

// `data` with zero bytes appended up to `size` bytes.
std::vector<uint8_t> PaddedTo(std::vector<uint8_t> data, size_t size);

// A random picture whose every row differs from the one above in at most as
// many bytes as one record holds, so that it always encodes. `changeOdds` is
// the chance, per byte, that a row differs from the row above there.
TestPicture RandomPicture(std::mt19937& random, uint32_t width, uint32_t height, double changeOdds);

// The picture as CUT data, through the library's encoder (the test fails if it
// refuses); a picture without pixels, which the encoder refuses, as the
// header and a repeat record per row.
std::vector<uint8_t> EncodeForTest(const TestPicture& picture);

// The bits block the decode must give: bottom-up rows of DIB stride, zero pad bytes.
std::vector<uint8_t> ExpectedBits(const TestPicture& picture);

#endif
