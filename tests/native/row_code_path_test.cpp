// Every row code path the CPU runs (the production one, the baseline for any
// CPU, the plain step-by-step one and the SIMD128 path's portable twin)
// decodes like the reference decoder, reads nothing past the end of the data,
// and refuses what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cut/cut_decode.h"
#include "cut/row_decoders.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_decoder.h"

namespace {

const RowCodePath kPaths[] = {RowCodePath::kPlain, RowCodePath::kTable, RowCodePath::kSsse3,
                              RowCodePath::kSimd128};

// The data in a heap block of exactly its size, so that the address sanitizer
// sees any load past its end, wide loads of the fast paths included.
struct ExactData {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
};

ExactData ExactCopy(const std::vector<uint8_t>& data) {
    ExactData copy{std::unique_ptr<uint8_t[]>(new uint8_t[data.size()]), data.size()};
    std::memcpy(copy.bytes.get(), data.data(), data.size());
    return copy;
}

// Top-down rows of row bytes, as the library writes them; what the reference gives.
ReferenceRows DecodeWith(RowCodePath path, const ExactData& data) {
    const CutHeader header = ReadCutHeader(data.bytes.get());
    const size_t rowBytes = static_cast<size_t>(CutRowBytes(header.width));
    std::vector<uint8_t> rows(rowBytes * header.height, 0xEE);
    CutDecodeFailure failure = {};
    const bool decoded = DecodeCutRowsUsing(path, data.bytes.get() + kCutRecordsOffset,
                                            data.bytes.get() + data.size, header, rows.data(),
                                            static_cast<ptrdiff_t>(rowBytes), &failure);
    const uint32_t rowsWritten = decoded ? header.height : failure.row;
    rows.resize(rowBytes * rowsWritten);
    return {decoded ? CUTLOAD_OK : CUTLOAD_BROKEN, header.width, header.height, rows,
            decoded ? 0 : failure.row, decoded ? 0 : kCutRecordsOffset + failure.recordOffset};
}

// Only pictures the core is given: the header checks are the library's.
bool HeaderPasses(const ReferenceRows& reference) {
    return reference.status == CUTLOAD_OK || reference.status == CUTLOAD_BROKEN;
}

// The compiler's own CPU test, not ours: the decode must take the shuffles
// exactly where the CPU has them.
TEST(RowCodePath, TheProductionDecodeTakesSsse3WhereTheCpuHasIt) {
    __builtin_cpu_init();
    const bool ssse3 = __builtin_cpu_supports("ssse3") != 0;
    EXPECT_EQ(FastestRowCodePath(), ssse3 ? RowCodePath::kSsse3 : RowCodePath::kTable);
    EXPECT_EQ(RowCodePathRuns(RowCodePath::kSsse3), ssse3);
}

TEST(CountSetBits, EveryCounterCountsEveryBitOfAnyRun) {
    __builtin_cpu_init();
    EXPECT_EQ(CpuHasPopcnt(), __builtin_cpu_supports("popcnt") != 0);
    std::vector<std::pair<const char*, SetBitCounter>> counters = {{"plain", CountSetBits}};
    if (CpuHasPopcnt()) counters.push_back({"popcnt", CountSetBitsWithPopcnt});
    std::mt19937 random(4003);
    std::vector<uint8_t> bytes(200);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    const std::vector<uint8_t> allSet(200, 0xFF);
    for (const auto& counter : counters) {
        for (size_t count : {0, 1, 3, 4, 5, 7, 8, 9, 31, 32, 33, 124, 125, 200}) {
            size_t expected = 0;
            for (size_t i = 0; i < count; ++i) expected += static_cast<size_t>(__builtin_popcount(bytes[i]));
            EXPECT_EQ(counter.second(bytes.data(), count), expected) << counter.first << " " << count;
        }
        EXPECT_EQ(counter.second(allSet.data(), 200), 1600u) << counter.first << ": the sums must not overflow";
    }
}

class EveryRowCodePath : public ::testing::TestWithParam<RowCodePath> {
protected:
    void SetUp() override {
        if (!RowCodePathRuns(GetParam())) GTEST_SKIP() << "this CPU does not run " << RowCodePathName(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(RowCodePath, EveryRowCodePath, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<RowCodePath>& param) {
                             return std::string(RowCodePathName(param.param));
                         });

TEST_P(EveryRowCodePath, AgreesWithTheReferenceOnRandomPictures) {
    std::mt19937 random(4004);
    const uint32_t widths[] = {1, 7, 8, 9, 63, 64, 65, 120, 127, 128, 129, 200, 1000, 2047, 2048};
    const RowCodePath path = GetParam();
    for (uint32_t width : widths) {
        for (double odds : {0.02, 0.3, 0.8, 1.0}) {
            const TestPicture picture = RandomPicture(random, width, 41, odds);
            // The data ends right after the last record: its tail goes through the padded copy.
            const ExactData data = ExactCopy(EncodeForTest(picture));
            const ReferenceRows decoded = DecodeWith(path, data);
            ASSERT_EQ(decoded.status, CUTLOAD_OK) << RowCodePathName(path) << " " << width << " " << odds;
            ASSERT_EQ(decoded.rows, picture.rows) << RowCodePathName(path) << " " << width << " " << odds;
        }
    }
}

TEST_P(EveryRowCodePath, RefusesOrAgreesOnDamagedData) {
    const RowCodePath path = GetParam();
    std::mt19937 random(4005);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (int trial = 0; trial < 300; ++trial) {
        const uint32_t width = trial % 2 == 0 ? 2048 : 1 + trial * 7 % 400;
        std::vector<uint8_t> encoded = EncodeForTest(RandomPicture(random, width, 9, 0.5));
        std::uniform_int_distribution<size_t> anyRecordByte(kCutRecordsOffset, encoded.size() - 1);
        for (int hit = 0; hit < 1 + trial % 3; ++hit)
            encoded[anyRecordByte(random)] = static_cast<uint8_t>(anyByte(random));
        if (trial % 5 == 0) {  // cut short, but not below the 64 bytes GetPicture asks for
            encoded.resize(std::max<size_t>(kCutMinimumDataSize, anyRecordByte(random)));
        }
        const ExactData data = ExactCopy(encoded);
        const ReferenceRows expected = ReferenceDecodeRows(data.bytes.get(), data.size);
        if (!HeaderPasses(expected)) continue;
        const ReferenceRows decoded = DecodeWith(path, data);
        ASSERT_EQ(decoded.status, expected.status) << RowCodePathName(path) << " trial " << trial;
        ASSERT_EQ(decoded.rows, expected.rows) << RowCodePathName(path) << " trial " << trial;
        ASSERT_EQ(decoded.brokenRow, expected.brokenRow) << RowCodePathName(path) << " trial " << trial;
        ASSERT_EQ(decoded.brokenOffset, expected.brokenOffset) << RowCodePathName(path) << " trial " << trial;
    }
}

}  // namespace
