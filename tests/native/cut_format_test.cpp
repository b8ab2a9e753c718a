// The core: signature, header, row and flag bytes, record checks and the
// production decode (every row code path on its own: row_code_path_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cut/cut_decode.h"
#include "cut/cut_format.h"
#include "cut/row_record.h"
#include "tests/support/cut_fixtures.h"

namespace {

using namespace cutload::core;

// The check looks at the first five bytes and no further, so "CUT_Vxyz" matches with its trailing
// bytes ignored. The comparison is exact, with no folding of case: "CUT_v" fails on its last
// letter alone.
TEST(CutSignature, MatchesExactlyFiveBytes) {
    struct Case { const char* bytes; bool matches; };
    const Case cases[] = {
        {"CUT_V", true},  {"CUT_Vxyz", true}, {"cut_v", false}, {"CUT_v", false},
        {"CUT V", false}, {"CUTXV", false},   {"XUT_V", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasCutSignature(reinterpret_cast<const uint8_t*>(c.bytes)), c.matches) << c.bytes;
    }
    // A zero byte among the five is a mismatch like any other byte, so it must not be taken for
    // the end of a string.
    const uint8_t withZero[5] = {'C', 'U', 0, '_', 'V'};
    EXPECT_FALSE(HasCutSignature(withZero));
}

// Width is in bytes 48 and 49 and height in bytes 50 and 51, high byte first: 0x01 0x00 gives 256,
// where the opposite order would give 1. The bytes 0, 1, 2, 3 are all different, so a swap of any
// two shows up (0 * 256 + 1 = 1 and 2 * 256 + 3 = 515). 65535 shows that the fields are unsigned
// and that the reader itself sets no limit on the size.
TEST(CutHeader, ReadsBigEndianWidthAndHeight) {
    std::vector<uint8_t> data = CutData(0, 0, {});
    const uint8_t fields[][4] = {{0x01, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0xFF}, {0, 1, 2, 3}};
    const CutHeader expected[] = {{256, 128}, {65535, 65535}, {1, 515}};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(data.data() + 48, fields[i], 4);
        const CutHeader header = ReadCutHeader(data.data());
        EXPECT_EQ(header.width, expected[i].width);
        EXPECT_EQ(header.height, expected[i].height);
    }
}

// Both steps round up in groups of eight: pixels to row bytes, then row bytes to flag bytes, one
// flag bit for each row byte. Width 65 needs 9 row bytes and so 2 flag bytes, while 64 fits in 8
// and 1. Width 0 gives 0 for both.
TEST(CutRowBytes, RoundsUpToWholeBytesAndFlagGroups) {
    struct Case { uint32_t width; size_t rowBytes; size_t flagCount; };
    const Case cases[] = {{0, 0, 0},  {1, 1, 1},   {8, 1, 1},    {9, 2, 1},     {16, 2, 1},
                          {64, 8, 1}, {65, 9, 2},  {2047, 256, 32}, {2048, 256, 32}};
    for (const Case& c : cases) {
        EXPECT_EQ(CutRowBytes(c.width), c.rowBytes) << c.width;
        EXPECT_EQ(CutFlagCount(c.rowBytes), c.flagCount) << c.width;
    }
}

// A record's length byte counts itself, then come the flag bytes and one literal for each set flag
// bit. 0x04, 0xC0, 0xAA, 0xBB is complete: 1 length byte, 1 flag byte and 2 literals make 4. A
// length of 1 has no flag bytes at all and is accepted as a repeat record.
TEST(CheckRowRecord, RefusesEveryMalformedRecord) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t flagCount;
        RecordFault fault;
        size_t needed;
        size_t available;
        const char* text;  // what the converter and the loaders print
    };
    // For the refused records, needed is the size the record would have to be and available is
    // what is there. With length 2 and two flag bytes, 1 + 2 = 3 are needed and 2 available. Flag
    // byte 0x01 sets the bit of the eighth row byte; it still calls for a literal, because the
    // check is given the flag count and not the row's width. A zero length leaves both counts at
    // 0.
    const Case cases[] = {
        {"repeat record", {0x01}, 1, RecordFault::kNone, 0, 0, "the record is well formed"},
        {"well formed", {0x04, 0xC0, 0xAA, 0xBB}, 1, RecordFault::kNone, 0, 0, "the record is well formed"},
        {"extra bytes are skipped", {0x05, 0x80, 0xAA, 0, 0}, 1, RecordFault::kNone, 0, 0,
         "the record is well formed"},
        {"width 0 takes any length", {0x03, 0, 0}, 0, RecordFault::kNone, 0, 0, "the record is well formed"},
        {"no length byte", {}, 1, RecordFault::kNoLengthByte, 1, 0,
         "the data ends before the record's length byte"},
        {"length 0", {0x00, 0, 0}, 1, RecordFault::kZeroLength, 0, 0, "the record's length byte is 0"},
        {"runs past the end", {0x05, 0x80, 0xAA}, 1, RecordFault::kPastEnd, 5, 3,
         "the record runs past the end of the data"},
        {"too short for its flags", {0x02, 0x00}, 2, RecordFault::kMissingFlags, 3, 2,
         "the record is too short for its flag bytes"},
        {"too few literals", {0x03, 0xC0, 0xAA}, 1, RecordFault::kMissingLiterals, 4, 3,
         "the flag bits call for more literal bytes than the record holds"},
        {"literals beyond the last flag", {0x02, 0x01}, 1, RecordFault::kMissingLiterals, 3, 2,
         "the flag bits call for more literal bytes than the record holds"},
    };
    for (const Case& c : cases) {
        // For the record without bytes the two pointers are equal, so the check has to compare
        // them before it reads a length byte.
        const RecordCheck check = CheckRowRecord(c.bytes.data(), c.bytes.data() + c.bytes.size(), c.flagCount);
        EXPECT_EQ(check.fault, c.fault) << c.name;
        EXPECT_EQ(check.needed, c.needed) << c.name;
        EXPECT_EQ(check.available, c.available) << c.name;
        EXPECT_STREQ(RecordFaultText(check.fault), c.text) << c.name;
    }
}

// Decodes CUT data whose records start at byte 52 into top-down rows of row bytes.
bool Decode(const std::vector<uint8_t>& data, std::vector<uint8_t>* rows,
            CutDecodeFailure* failure = nullptr) {
    // The header is read without a size check, so the data passed in must hold at least the 52
    // bytes before the records.
    const CutHeader header = ReadCutHeader(data.data());
    const size_t rowBytes = CutRowBytes(header.width);
    // The filler is not zero, so that a row byte the decoder fails to write stands out instead of
    // passing for white or black by luck.
    rows->assign(rowBytes * header.height, 0xEE);
    return DecodeCutRows(data.data() + kCutRecordsOffset, data.data() + data.size(), header,
                         rows->data(), static_cast<ptrdiff_t>(rowBytes), failure);
}

// At width 8 a row is one byte with one flag byte. The first record (0x03, 0x80, 0x11) sets that
// byte to 0x11 over the zero row that precedes the picture. The second starts 3 bytes into the
// records and asks for 5 bytes where 3 remain.
TEST(DecodeCutRows, ReportsWhichRecordFailedAndWhy) {
    std::vector<uint8_t> rows;
    CutDecodeFailure failure;
    // row 0 fine, row 1 claims 5 bytes with only 3 left
    EXPECT_FALSE(Decode(CutData(8, 2, {0x03, 0x80, 0x11, 0x05, 0x80, 0x22}), &rows, &failure));
    EXPECT_EQ(failure.row, 1u);
    // The offset counts from the start of the records, not of the data: 3 here is byte 55 of the
    // file.
    EXPECT_EQ(failure.recordOffset, 3u);
    EXPECT_EQ(failure.check.fault, RecordFault::kPastEnd);
    EXPECT_EQ(failure.check.needed, 5u);
    EXPECT_EQ(failure.check.available, 3u);
    EXPECT_EQ(rows[0], 0x11) << "the row above the broken one is written";
}

// The widths sit on and beside the edges where the row's layout changes: 8 to 9 adds a row byte,
// 64 to 65 adds a flag byte as well. The seed is fixed, so a failure comes back on the next run.
TEST(DecodeCutRows, RoundTripsRandomPicturesOfEveryWidthClass) {
    std::mt19937 random(20261218);
    const uint32_t widths[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 255, 256,
                               257, 511, 1000, 1024, 2000, 2047, 2048};
    for (uint32_t width : widths) {
        for (double odds : {0.0, 0.1, 0.5, 1.0}) {
            const TestPicture picture = RandomPicture(random, width, 37, odds);
            const std::vector<uint8_t> data = EncodeForTest(picture);
            std::vector<uint8_t> rows;
            ASSERT_TRUE(Decode(data, &rows)) << width << " " << odds;
            // Whole bytes are compared, so the unused bits at the end of a row must come back as
            // well when the width is no multiple of 8.
            ASSERT_EQ(rows, picture.rows) << width << " " << odds;
            std::vector<uint8_t> again;
            Decode(data, &again);
            ASSERT_EQ(again, rows) << "a second decode starts from a zero previous row";
        }
    }
}

}  // namespace
