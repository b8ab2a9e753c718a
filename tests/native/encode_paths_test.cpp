// Every encode path writes the very bytes of the plain one: for every width
// class (a whole number of 16-byte blocks, of 8-byte groups, neither), for
// sparse and dense rows, and for a row no record holds, which every path
// refuses at the same row with the same counts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cut/cut_encode.h"
#include "cut/cut_format.h"
#include "tests/support/cut_fixtures.h"

namespace {

using namespace cutload::core;

struct PathEncoded {
    CutEncodeResult result;
    std::vector<uint8_t> data;
};

PathEncoded EncodeBy(CutEncodePath path, const TestPicture& picture) {
    PathEncoded encoded;
    encoded.data.assign(CutEncodedSizeBound(picture.width, picture.height), 0xEE);
    const size_t rowBytes = static_cast<size_t>(CutRowBytes(picture.width));
    encoded.result = EncodeCutPictureWith(path, picture.width, picture.height, picture.rows.data(),
                                          static_cast<ptrdiff_t>(rowBytes), encoded.data.data());
    if (encoded.result.fault == CutEncodeFault::kNone) encoded.data.resize(encoded.result.size);
    return encoded;
}

TEST(EncodePaths, EveryPathWritesThePlainPathsBytes) {
    if (!CutEncodePathRuns(CutEncodePath::kSsse3)) GTEST_SKIP() << "this CPU has no SSSE3";
    std::mt19937 random(31);
    const uint32_t widths[] = {1, 7, 8, 9, 63, 64, 65, 127, 128, 129, 135, 500, 1800, 1801, 2040, 2047, 2048};
    for (uint32_t width : widths) {
        for (double density : {0.0, 0.01, 0.3, 0.9, 1.0}) {
            SCOPED_TRACE("width " + std::to_string(width) + ", density " + std::to_string(density));
            // Rows that change `density` of their bytes from the row above;
            // then row 20 changes all of them, too many for a record past 1800 pixels.
            TestPicture picture = RandomPicture(random, width, 40, density);
            if (density == 1.0) {
                const size_t rowBytes = static_cast<size_t>(CutRowBytes(width));
                for (size_t i = 0; i < rowBytes; ++i) picture.rows[20 * rowBytes + i] ^= static_cast<uint8_t>(1 + random() % 255);
            }
            const PathEncoded plain = EncodeBy(CutEncodePath::kPlain, picture);
            const PathEncoded fast = EncodeBy(CutEncodePath::kSsse3, picture);
            ASSERT_EQ(fast.result.fault, plain.result.fault);
            EXPECT_EQ(fast.result.size, plain.result.size);
            EXPECT_EQ(fast.result.row, plain.result.row);
            EXPECT_EQ(fast.result.recordOffset, plain.result.recordOffset);
            EXPECT_EQ(fast.result.literalsNeeded, plain.result.literalsNeeded);
            EXPECT_EQ(fast.result.literalsAllowed, plain.result.literalsAllowed);
            if (plain.result.fault == CutEncodeFault::kNone) {
                EXPECT_EQ(fast.data, plain.data);
            }
        }
    }
}

// The row that is refused: the first whose difference needs one literal more than a record holds.
TEST(EncodePaths, EveryPathRefusesTheFirstRowNoRecordHolds) {
    for (CutEncodePath path : {CutEncodePath::kPlain, CutEncodePath::kSsse3}) {
        if (!CutEncodePathRuns(path)) continue;
        const size_t most = CutMaxLiteralsPerRecord(2048);
        TestPicture picture{2048, 3, std::vector<uint8_t>(3 * 256, 0)};
        for (size_t i = 0; i < most; ++i) picture.rows[256 + i] = 0x5A;       // row 1: the most a record holds
        for (size_t i = 0; i <= most; ++i) picture.rows[512 + 255 - i] = 0x11;  // row 2: one more
        const PathEncoded encoded = EncodeBy(path, picture);
        EXPECT_EQ(encoded.result.fault, CutEncodeFault::kRecordTooLong);
        EXPECT_EQ(encoded.result.row, 2u);
        EXPECT_EQ(encoded.result.literalsNeeded, 256u);  // rows 1 and 2 differ in every byte
        EXPECT_EQ(encoded.result.literalsAllowed, most);
    }
}

}  // namespace
