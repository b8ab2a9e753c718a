// The row code paths as the Windows builds compile them, under Windows or
// Wine: the run-time choice follows what the CPU and the system offer (AVX2
// only where the system saves the 32-byte registers; never AVX-512, which the
// Windows builds leave out), and every path the
// machine runs decodes like the reference decoder, both row steps.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cut/cut_decode.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_decoder.h"

namespace {

using namespace cutload::core;

TEST(RowCodePaths, TheChoiceFollowsTheCpuAndTheSystem) {
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    const bool ssse3 = __builtin_cpu_supports("ssse3") != 0;
    EXPECT_FALSE(RowCodePathRuns(RowCodePath::kAvx512));  // the Windows builds never offer it
    EXPECT_EQ(RowCodePathRuns(RowCodePath::kAvx2), avx2);
    EXPECT_EQ(RowCodePathRuns(RowCodePath::kSsse3), ssse3);
    EXPECT_EQ(FastestRowCodePath(), avx2 ? RowCodePath::kAvx2 : ssse3 ? RowCodePath::kSsse3 : RowCodePath::kTable);
    std::printf("fastest row code path here: %s\n", RowCodePathName(FastestRowCodePath()));
}

TEST(RowCodePaths, EveryPathDecodesLikeTheReference) {
    std::mt19937 random(2222);
    for (const RowCodePath path : kEveryRowCodePath) {
        if (!RowCodePathRuns(path)) continue;
        for (uint32_t width : {1u, 13u, 64u, 129u, 512u, 1000u, 1543u, 2033u, 2041u, 2048u}) {
            const TestPicture picture = RandomPicture(random, width, 17, 0.5);
            const std::vector<uint8_t> data = EncodeForTest(picture);
            const size_t rowBytes = CutRowBytes(width);
            for (const bool bottomUp : {false, true}) {
                std::vector<uint8_t> rows(rowBytes * picture.height, 0xEE);
                uint8_t* top = rows.data() + (bottomUp ? rowBytes * (picture.height - 1) : 0);
                const ptrdiff_t step = bottomUp ? -static_cast<ptrdiff_t>(rowBytes) : static_cast<ptrdiff_t>(rowBytes);
                ASSERT_TRUE(DecodeCutRowsUsing(path, data.data() + kCutRecordsOffset, data.data() + data.size(),
                                               ReadCutHeader(data.data()), top, step, nullptr));
                std::vector<uint8_t> topDown;
                for (uint32_t r = 0; r < picture.height; ++r)
                    topDown.insert(topDown.end(), top + r * step, top + r * step + rowBytes);
                const ReferenceRows expected = ReferenceDecodeRows(data.data(), data.size());
                EXPECT_EQ(topDown, expected.rows) << RowCodePathName(path) << " width " << width;
            }
        }
    }
}

}  // namespace
