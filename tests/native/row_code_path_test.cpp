// Every row code path the CPU runs (the production one, the baseline for any
// CPU and the plain step-by-step one) decodes like the reference decoder,
// reads nothing past the end of the data, and refuses what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "cut/cut_decode.h"
#include "cut/row_code_path.h"
#include "picture/dib_layout.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_decoder.h"

namespace {

const RowCodePath kPaths[] = {RowCodePath::kPlain, RowCodePath::kTable, RowCodePath::kSsse3};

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

ResultCode DecodeWith(RowCodePath path, const ExactData& data, std::vector<uint8_t>* bits) {
    const CutHeader header = ReadCutHeader(data.bytes.get());
    bits->assign(DibImageSize(header), 0xEE);
    return DecodeCutRowsUsing(path, data.bytes.get() + kCutRecordsOffset,
                              data.bytes.get() + data.size, header, bits->data(),
                              DibStride(header.width), nullptr);
}

TEST(RowCodePath, TheFastestPathIsOneThatRuns) {
    EXPECT_TRUE(RowCodePathRuns(FastestRowCodePath()));
    EXPECT_TRUE(RowCodePathRuns(RowCodePath::kTable));
    EXPECT_TRUE(RowCodePathRuns(RowCodePath::kPlain));
}

TEST(CountSetBits, CountsEveryBitOfAnyRun) {
    std::mt19937 random(4003);
    std::vector<uint8_t> bytes(200);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    for (size_t count : {0, 1, 3, 4, 5, 31, 32, 33, 124, 125, 200}) {
        size_t expected = 0;
        for (size_t i = 0; i < count; ++i) expected += static_cast<size_t>(__builtin_popcount(bytes[i]));
        EXPECT_EQ(CountSetBits(bytes.data(), count), expected) << count;
    }
    const std::vector<uint8_t> allSet(200, 0xFF);
    EXPECT_EQ(CountSetBits(allSet.data(), 200), 1600u) << "the byte sums must not overflow";
}

TEST(RowCodePath, EveryPathAgreesWithTheReferenceOnRandomPictures) {
    std::mt19937 random(4004);
    const uint32_t widths[] = {1, 7, 8, 9, 63, 64, 65, 120, 127, 128, 129, 200, 1000, 2047, 2048};
    for (RowCodePath path : kPaths) {
        if (!RowCodePathRuns(path)) {
            ADD_FAILURE() << RowCodePathName(path) << " cannot be tested on this CPU";
            continue;
        }
        for (uint32_t width : widths) {
            for (double odds : {0.02, 0.3, 0.8, 1.0}) {
                const TestPicture picture = RandomPicture(random, width, 41, odds);
                // The data ends right after the last record: its tail goes through the padded copy.
                const ExactData data = ExactCopy(EncodeForTest(picture));
                std::vector<uint8_t> bits;
                ASSERT_EQ(DecodeWith(path, data, &bits), kResultSuccess)
                    << RowCodePathName(path) << " " << width << " " << odds;
                uint32_t width2 = 0, height2 = 0;
                std::vector<uint8_t> reference;
                ASSERT_EQ(ReferenceDecodeCut(data.bytes.get(), data.size, &width2, &height2, &reference), 0);
                ASSERT_EQ(bits, reference) << RowCodePathName(path) << " " << width << " " << odds;
            }
        }
    }
}

TEST(RowCodePath, EveryPathRefusesOrAgreesOnDamagedData) {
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
        uint32_t width2 = 0, height2 = 0;
        std::vector<uint8_t> reference;
        const int expected = ReferenceDecodeCut(data.bytes.get(), data.size, &width2, &height2, &reference);
        for (RowCodePath path : kPaths) {
            if (!RowCodePathRuns(path)) continue;
            std::vector<uint8_t> bits;
            const ResultCode result = DecodeWith(path, data, &bits);
            ASSERT_EQ(result, expected) << RowCodePathName(path) << " trial " << trial;
            if (result == kResultSuccess) {
                ASSERT_EQ(bits, reference) << RowCodePathName(path) << " trial " << trial;
            }
        }
    }
}

}  // namespace
