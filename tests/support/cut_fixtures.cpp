/*
 * Builds CUT data and pictures for tests, and the DIB bits that decoding them should give.
 * Hand-written records go through CutData, which adds a header but checks nothing, so broken data
 * can be made on purpose. A random picture goes from RandomPicture through EncodeForTest to bytes,
 * and ExpectedBits turns the same picture into the block to compare with.
 */
#include "tests/support/cut_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cut/cut_encode.h"
#include "cut/cut_format.h"
#include "cutload.h"
#include "dib/dib_layout.h"

using namespace cutload::core;

std::vector<uint8_t> CutData(uint32_t width, uint32_t height, std::initializer_list<uint8_t> records) {
    std::vector<uint8_t> data(kCutRecordsOffset + records.size(), 0x5A);  // filler no reader interprets
    WriteCutHeader(width, height, data.data());
    std::copy(records.begin(), records.end(), data.begin() + kCutRecordsOffset);
    return data;
}

// Only grows: data already at or past `size` comes back unchanged, not cut.
std::vector<uint8_t> PaddedTo(std::vector<uint8_t> data, size_t size) {
    if (data.size() < size) data.resize(size, 0);
    return data;
}

// Each row is the one above XORed with random bytes, the first against a row of zeros. Once
// maxChanges bytes have changed, the rest of the row copies the row above and draws no random
// numbers.
TestPicture RandomPicture(std::mt19937& random, uint32_t width, uint32_t height, double changeOdds) {
    TestPicture picture{width, height, {}};
    const size_t rowBytes = CutRowBytes(width);
    const size_t maxChanges = CutMaxLiteralsPerRecord(width);
    picture.rows.assign(rowBytes * height, 0);
    std::bernoulli_distribution changes(changeOdds);
    // Zero is left out, since XOR with it would spend a change on a byte that stays the same.
    std::uniform_int_distribution<int> nonZero(1, 255);
    std::vector<uint8_t> previous(rowBytes, 0);
    for (uint32_t r = 0; r < height; ++r) {
        uint8_t* row = picture.rows.data() + r * rowBytes;
        size_t changed = 0;
        for (size_t i = 0; i < rowBytes; ++i) {
            uint8_t difference = 0;
            if (changed < maxChanges && changes(random)) {
                difference = static_cast<uint8_t>(nonZero(random));
                ++changed;
            }
            row[i] = previous[i] ^ difference;
        }
        std::copy(row, row + rowBytes, previous.begin());
    }
    return picture;
}

std::vector<uint8_t> EncodeForTest(const TestPicture& picture) {
    if (picture.width == 0 || picture.height == 0) {
        // No pixels, which the library will not write: a repeat record per row.
        std::vector<uint8_t> data(kCutRecordsOffset, 0);
        WriteCutHeader(picture.width, picture.height, data.data());
        data.resize(kCutRecordsOffset + picture.height, kCutRepeatRowLength);
        return PaddedTo(data, kCutMinimumDataSize);
    }
    std::vector<uint8_t> data(cutload_encode_bound(picture.width, picture.height));
    size_t size = 0;
    cutload_failure failure;
    const cutload_status status = cutload_encode(picture.width, picture.height, picture.rows.data(),
                                                 static_cast<ptrdiff_t>(CutRowBytes(picture.width)), data.data(),
                                                 data.size(), &size,
                                                 &failure);
    char line[256];
    cutload_describe_failure(&failure, line, sizeof line);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(status, CUTLOAD_OK) << cutload_status_text(status) << ": " << line;
    data.resize(size);
    return data;
}

std::vector<uint8_t> ExpectedBits(const TestPicture& picture) {
    const size_t rowBytes = CutRowBytes(picture.width);
    const size_t stride = DibStride(picture.width);
    std::vector<uint8_t> bits(stride * picture.height, 0);
    for (uint32_t r = 0; r < picture.height; ++r) {
        // The vertical flip: of 3 rows, row 0 lands at 2 * stride and row 2 at 0. The bytes from
        // rowBytes to stride keep their zeros.
        std::copy_n(picture.rows.data() + r * rowBytes, rowBytes,
                    bits.data() + (picture.height - 1 - r) * stride);
    }
    return bits;
}
