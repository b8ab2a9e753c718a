// Every row code path the CPU runs (the SIMD128 one as its portable twin)
// decodes like the reference decoder, both row steps, on the format's edge
// cases, random pictures and damaged data;
// writes nothing but its rows, reads nothing past the end of the data, and
// refuses what the reference refuses.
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

using namespace cutload::core;

constexpr uint8_t kUnwritten = 0xEE;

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

// Decodes by one path into rows `gap` bytes apart (top-down, or bottom-up),
// with guard bytes around and between the rows: what the reference gives,
// and whether a byte outside the rows was written.
struct PathDecode {
    ReferenceRows rows;
    bool outsideTouched;
};

PathDecode DecodeWith(RowCodePath path, const ExactData& data, bool bottomUp = false, size_t gap = 0) {
    const CutHeader header = ReadCutHeader(data.bytes.get());
    const size_t rowBytes = CutRowBytes(header.width);
    const size_t step = rowBytes + gap;
    const size_t margin = 40;
    std::vector<uint8_t> buffer(2 * margin + step * header.height, kUnwritten);
    uint8_t* top = buffer.data() + margin + (bottomUp ? step * (header.height - 1) : 0);
    CutDecodeFailure failure = {};
    const bool decoded = DecodeCutRowsUsing(path, data.bytes.get() + kCutRecordsOffset, data.bytes.get() + data.size,
                                            header, top, bottomUp ? -static_cast<ptrdiff_t>(step)
                                                                  : static_cast<ptrdiff_t>(step),
                                            &failure);
    const uint32_t rowsWritten = decoded ? header.height : failure.row;
    PathDecode out{{decoded ? CUTLOAD_OK : CUTLOAD_BROKEN, header.width, header.height, {},
                    decoded ? 0 : failure.row, decoded ? 0 : kCutRecordsOffset + failure.recordOffset},
                   false};
    std::vector<bool> inRow(buffer.size(), false);
    for (uint32_t r = 0; r < header.height; ++r) {
        const uint8_t* row = bottomUp ? top - r * step : top + r * step;
        const size_t at = static_cast<size_t>(row - buffer.data());
        if (r < rowsWritten) {
            std::fill(inRow.begin() + static_cast<long>(at), inRow.begin() + static_cast<long>(at + rowBytes), true);
            out.rows.rows.insert(out.rows.rows.end(), row, row + rowBytes);
        }
    }
    for (size_t i = 0; i < buffer.size(); ++i)
        if (!inRow[i] && buffer[i] != kUnwritten) out.outsideTouched = true;
    return out;
}

// Only pictures the core is given: the header checks are the library's.
bool HeaderPasses(const ReferenceRows& reference) {
    return reference.status == CUTLOAD_OK || reference.status == CUTLOAD_BROKEN;
}

// The compiler's own CPU test, not ours (it asks the operating system for
// the AVX state too): the decode must take each path exactly where the CPU
// has what it needs.
TEST(RowCodePath, TheProductionDecodeTakesTheFastestPathTheCpuRuns) {
    __builtin_cpu_init();
    const bool ssse3 = __builtin_cpu_supports("ssse3") != 0;
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
                        __builtin_cpu_supports("popcnt");
    EXPECT_EQ(RowCodePathRuns(RowCodePath::kTable), true);
    EXPECT_EQ(RowCodePathRuns(RowCodePath::kSsse3), ssse3);
    EXPECT_EQ(RowCodePathRuns(RowCodePath::kAvx2), avx2);
    EXPECT_EQ(RowCodePathRuns(RowCodePath::kAvx512), avx512);
    EXPECT_EQ(RowCodePathRuns(RowCodePath::kSimd128), true) << "its twin runs everywhere";
    EXPECT_EQ(FastestRowCodePath(), avx512 ? RowCodePath::kAvx512
                                    : avx2 ? RowCodePath::kAvx2
                                    : ssse3 ? RowCodePath::kSsse3
                                            : RowCodePath::kTable);
}

TEST(CountSetBits, EveryCounterCountsEveryBitOfAnyRun) {
    std::vector<std::pair<const char*, size_t (*)(const uint8_t*, size_t)>> counters = {
        {"plain", CountSetBits}, {"simd128", CountSetBitsWithSimd128}};
    if (RowCodePathRuns(RowCodePath::kSsse3)) counters.push_back({"ssse3", CountSetBitsWithSsse3});
    if (RowCodePathRuns(RowCodePath::kAvx2)) counters.push_back({"avx2", CountSetBitsWithAvx2});
    std::mt19937 random(4003);
    std::vector<uint8_t> bytes(200);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    const std::vector<uint8_t> allSet(200, 0xFF);
    for (const auto& counter : counters) {
        // The vector counters read 32 bytes whatever the count: the bytes past it must not count.
        for (size_t count : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32}) {
            size_t expected = 0;
            for (size_t i = 0; i < count; ++i) expected += static_cast<size_t>(__builtin_popcount(bytes[i]));
            EXPECT_EQ(counter.second(bytes.data(), count), expected) << counter.first << " " << count;
            EXPECT_EQ(counter.second(allSet.data(), count), 8 * count) << counter.first << " all set, " << count;
        }
    }
    EXPECT_EQ(CountSetBits(allSet.data(), 200), 1600u) << "the plain counter's sums must not overflow";
}

class EveryRowCodePath : public ::testing::TestWithParam<RowCodePath> {
protected:
    void SetUp() override {
        if (!RowCodePathRuns(GetParam())) GTEST_SKIP() << "this CPU does not run " << RowCodePathName(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(RowCodePath, EveryRowCodePath, ::testing::ValuesIn(kEveryRowCodePath),
                         [](const ::testing::TestParamInfo<RowCodePath>& param) {
                             return std::string(RowCodePathName(param.param));
                         });

// A record of `literals` literals 1, 2, 3, ... in the first bytes of a row of rowBytes.
std::vector<uint8_t> LeadingLiterals(size_t rowBytes, size_t literals) {
    const size_t flagCount = CutFlagCount(rowBytes);
    std::vector<uint8_t> record(1 + flagCount, 0);
    for (size_t i = 0; i < literals; ++i) record[1 + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    for (size_t i = 0; i < literals; ++i) record.push_back(static_cast<uint8_t>(i + 1));
    record[0] = static_cast<uint8_t>(record.size());
    return record;
}

// A one-row picture whose data ends with the record's last byte.
std::vector<uint8_t> OneRecordData(uint32_t width, const std::vector<uint8_t>& record) {
    std::vector<uint8_t> data = CutData(width, 1, {});
    data.insert(data.end(), record.begin(), record.end());
    return data;
}

// A record that sets row byte `at` (of rowBytes) to `value` alone; when
// `pastTheRow`, the last flag byte also calls, with a bit past the row's
// last byte, for a literal that must be skipped.
std::vector<uint8_t> OneLiteralAt(size_t rowBytes, size_t at, uint8_t value, bool pastTheRow) {
    const size_t flagCount = CutFlagCount(rowBytes);
    std::vector<uint8_t> record(1 + flagCount, 0);
    record[1 + at / 8] = static_cast<uint8_t>(0x80 >> (at % 8));
    record.push_back(value);
    if (pastTheRow) {
        record[flagCount] |= 0x01;  // rowBytes % 8 != 0: bit 0 of the last flag byte covers no row byte
        record.push_back(0xEE);
    }
    record[0] = static_cast<uint8_t>(record.size());
    return record;
}

std::vector<uint8_t> RowWithByte(size_t rowBytes, size_t at, uint8_t value) {
    std::vector<uint8_t> row(rowBytes, 0);
    row[at] = value;
    return row;
}

TEST_P(EveryRowCodePath, DecodesTheEdgeCasesOfTheRowCoding) {
    std::vector<uint8_t> widestRow(256, 0);  // the most one record of width 2048 holds: 222 literals
    for (size_t i = 0; i < 222; ++i) widestRow[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> fullStepRow(64);  // one whole 64-byte step of literals, then nothing
    for (size_t i = 0; i < 64; ++i) fullStepRow[i] = static_cast<uint8_t>(i + 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<uint8_t> rows;  // top-down, row bytes each
    };
    const Case cases[] = {
        {"width 16: 04 C0 AA BB", PaddedTo(CutData(16, 1, {0x04, 0xC0, 0xAA, 0xBB}), 64), {0xAA, 0xBB}},
        {"width 1, leftmost pixel set", PaddedTo(CutData(1, 1, {0x03, 0x80, 0x80}), 64), {0x80}},
        {"flag bits 7 and 0; a byte after the last literal skipped",
         PaddedTo(CutData(64, 1, {0x05, 0x81, 0x11, 0x22, 0x33}), 64), {0x11, 0, 0, 0, 0, 0, 0, 0x22}},
        {"a first repeat record is a black row", PaddedTo(CutData(8, 1, {0x01}), 64), {0}},
        {"a later repeat record repeats the row above", PaddedTo(CutData(8, 2, {0x03, 0x80, 0x5A, 0x01}), 64),
         {0x5A, 0x5A}},
        {"the same difference twice gives back the row above the first",
         PaddedTo(CutData(8, 3, {0x03, 0x80, 0x0F, 0x03, 0x80, 0x3C, 0x03, 0x80, 0x3C}), 64), {0x0F, 0x33, 0x0F}},
        {"bytes after the last literal are skipped",
         PaddedTo(CutData(16, 2, {0x06, 0x40, 0x77, 0xFF, 0xFF, 0xFF, 0x01}), 64), {0x00, 0x77, 0x00, 0x77}},
        {"width 2048, 222 literals", OneRecordData(2048, LeadingLiterals(256, 222)), widestRow},
        // Each of these is the data's last record, its last literal the data's last byte.
        {"width 512, 64 literals", OneRecordData(512, LeadingLiterals(64, 64)), fullStepRow},
        {"width 520, the 65th byte alone", OneRecordData(520, OneLiteralAt(65, 64, 0x42, false)),
         RowWithByte(65, 64, 0x42)},
        {"width 1016, the 127th byte, a literal past the row skipped",
         OneRecordData(1016, OneLiteralAt(127, 126, 0x5C, true)), RowWithByte(127, 126, 0x5C)},
        {"width 2040, the 255th byte, a literal past the row skipped",
         OneRecordData(2040, OneLiteralAt(255, 254, 0xA1, true)), RowWithByte(255, 254, 0xA1)},
        {"width 8, a literal past the row skipped", OneRecordData(8, OneLiteralAt(1, 0, 0x01, true)),
         RowWithByte(1, 0, 0x01)},
    };
    for (const Case& c : cases) {
        for (const bool bottomUp : {false, true}) {
            const PathDecode decoded = DecodeWith(GetParam(), ExactCopy(c.data), bottomUp, 3);
            EXPECT_EQ(decoded.rows.status, CUTLOAD_OK) << c.name;
            EXPECT_EQ(decoded.rows.rows, c.rows) << c.name << (bottomUp ? ", bottom-up" : ", top-down");
            EXPECT_FALSE(decoded.outsideTouched) << c.name;
        }
    }
}

TEST_P(EveryRowCodePath, AgreesWithTheReferenceOnRandomPicturesOfEveryWidth) {
    std::mt19937 random(4004);
    const RowCodePath path = GetParam();
    // Every width class: every remainder of a row's bytes by 8, 16, 32 and 64.
    std::vector<uint32_t> widths;
    for (uint32_t rowBytes = 1; rowBytes <= 80; ++rowBytes) widths.push_back(8 * rowBytes - rowBytes % 8);
    for (uint32_t width : {120u, 127u, 128u, 129u, 200u, 1000u, 1537u, 1985u, 2047u, 2048u}) widths.push_back(width);
    for (uint32_t width : widths) {
        for (double odds : {0.02, 0.3, 1.0}) {
            const TestPicture picture = RandomPicture(random, width, 23, odds);
            // The data ends right after the last record: its tail goes through the loop's copy.
            const ExactData data = ExactCopy(EncodeForTest(picture));
            const std::string what = std::string(RowCodePathName(path)) + " width " + std::to_string(width) +
                                     " odds " + std::to_string(odds);
            for (const bool bottomUp : {false, true}) {
                const PathDecode decoded = DecodeWith(path, data, bottomUp, bottomUp ? 1 : 0);
                ASSERT_EQ(decoded.rows.status, CUTLOAD_OK) << what;
                ASSERT_EQ(decoded.rows.rows, picture.rows) << what << (bottomUp ? ", bottom-up" : ", top-down");
                ASSERT_FALSE(decoded.outsideTouched) << what;
            }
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
        const PathDecode decoded = DecodeWith(path, data, trial % 2 == 1);
        const std::string what = std::string(RowCodePathName(path)) + " trial " + std::to_string(trial);
        ASSERT_EQ(decoded.rows.status, expected.status) << what;
        ASSERT_EQ(decoded.rows.rows, expected.rows) << what;
        ASSERT_EQ(decoded.rows.brokenRow, expected.brokenRow) << what;
        ASSERT_EQ(decoded.rows.brokenOffset, expected.brokenOffset) << what;
        ASSERT_FALSE(decoded.outsideTouched) << what;
    }
}

}  // namespace
