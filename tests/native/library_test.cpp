// libcutload's C interface: every status, both row steps, row steps too short,
// null pointers, and the failure report of each fault, against the plain
// reference decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cutload.h"
#include "plugin/version.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_decoder.h"

namespace {

// Fills the output buffers these tests inspect before a decode runs, so a byte holding anything
// else afterwards has been written. The refusal tests compare whole buffers with it, and
// DecodeThroughLibrary looks for it around and between the rows.
constexpr uint8_t kUnwritten = 0xEE;

// A picture's rows decoded through the library into a buffer with room
// around them, so that a write outside the rows shows.
struct Decoded {
    cutload_status status;
    // Meaningful as a row and offset only when status is CUTLOAD_BROKEN; after any other status
    // the tests expect it to be all zero bytes.
    cutload_failure failure;
    std::vector<uint8_t> rows;  // top-down, row bytes each, gaps removed
    bool outsideTouched;        // a byte between or around the rows was written
};

// Sizes the buffer from cutload_read_info, decodes into it, then sorts its bytes into rows and
// surroundings. extraStep is the gap in bytes after each row, so 0 packs the rows and 3 leaves
// three guard bytes between them. The status of cutload_read_info is not checked here, because
// refused data must reach cutload_decode too.
Decoded DecodeThroughLibrary(const std::vector<uint8_t>& data, ptrdiff_t extraStep, bool bottomUp) {
    cutload_info info;
    cutload_read_info(data.data(), data.size(), &info);
    const size_t step = info.row_bytes + static_cast<size_t>(extraStep);
    const size_t margin = 16;
    std::vector<uint8_t> buffer(2 * margin + step * info.height, kUnwritten);
    // The decoder takes the address of the picture's top row, whichever way the rows run.
    // Bottom-up, that row lies highest in memory and the step is negative: with 8 rows of step 4,
    // top is 28 bytes past the margin and the last row lands right at the margin.
    uint8_t* top = buffer.data() + margin + (bottomUp ? step * (info.height - 1) : 0);
    Decoded decoded{};
    // Starts the report as garbage, so that a decode which leaves it untouched cannot pass for one
    // that cleared it.
    std::memset(&decoded.failure, 0xA5, sizeof decoded.failure);
    decoded.status = cutload_decode(data.data(), data.size(), top,
                                    bottomUp ? -static_cast<ptrdiff_t>(step) : static_cast<ptrdiff_t>(step),
                                    &decoded.failure);
    std::vector<bool> inRow(buffer.size(), false);
    // Marks the bytes of every row the header claims, the broken row and those below it included,
    // so a partly written broken row does not count as an outside write.
    for (uint32_t r = 0; r < info.height; ++r) {
        const size_t at = static_cast<size_t>(top - buffer.data()) + (bottomUp ? -1 : 1) * static_cast<ptrdiff_t>(r * step);
        for (size_t i = 0; i < info.row_bytes; ++i) inRow[at + i] = true;
        // Collects only rows known to be complete: all of them on success, those above the broken
        // row on CUTLOAD_BROKEN, none for a refusal. The order is top-down in both directions, so
        // one expected result serves both.
        if (decoded.status == CUTLOAD_OK || (decoded.status == CUTLOAD_BROKEN && r < decoded.failure.row))
            decoded.rows.insert(decoded.rows.end(), buffer.begin() + static_cast<long>(at),
                                buffer.begin() + static_cast<long>(at + info.row_bytes));
    }
    for (size_t i = 0; i < buffer.size(); ++i)
        if (!inRow[i] && buffer[i] != kUnwritten) decoded.outsideTouched = true;
    return decoded;
}

// Takes the data by value, so the caller's copy stays intact and several damaged cases can be made
// from one picture. The index must lie inside the data.
std::vector<uint8_t> WithByte(std::vector<uint8_t> data, size_t at, uint8_t value) {
    data[at] = value;
    return data;
}

TEST(Library, ReadInfoChecksTheHeaderInOnePlace) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        cutload_status status;
        // Row bytes are the width in bits rounded up to whole bytes: 20 pixels give 3, 2049 give
        // 257 and 65535 give 8192.
        uint32_t width, height, rowBytes;  // what info holds afterwards
    };
    // Data that is too short or unsigned leaves info all zero, while too wide or empty pictures
    // still report what their header says. The picture of 65535 by 0 is both too wide and empty,
    // which pins the width limit as the check that comes first.
    const Case cases[] = {
        {"a picture", PaddedTo(CutData(20, 3, {1, 1, 1}), 64), CUTLOAD_OK, 20, 3, 3},
        {"the largest picture", PaddedTo(CutData(2048, 65535, {1}), 64), CUTLOAD_OK, 2048, 65535, 256},
        {"63 bytes", PaddedTo(CutData(20, 3, {1, 1, 1}), 63), CUTLOAD_TOO_SHORT, 0, 0, 0},
        {"no signature", WithByte(PaddedTo(CutData(20, 3, {1}), 64), 0, 'c'), CUTLOAD_NOT_CUT, 0, 0, 0},
        {"2049 pixels wide: what the header claims", PaddedTo(CutData(2049, 7, {1}), 64), CUTLOAD_TOO_WIDE, 2049, 7,
         257},
        {"65535 pixels wide", PaddedTo(CutData(65535, 0, {}), 64), CUTLOAD_TOO_WIDE, 65535, 0, 8192},
        {"width 0", PaddedTo(CutData(0, 5, {1}), 64), CUTLOAD_EMPTY, 0, 5, 0},
        {"height 0", PaddedTo(CutData(9, 0, {}), 64), CUTLOAD_EMPTY, 9, 0, 2},
    };
    for (const Case& c : cases) {
        cutload_info info;
        // Garbage beforehand proves that a refusal sets the fields as well, rather than leaving
        // what the caller had there.
        std::memset(&info, 0xA5, sizeof info);
        EXPECT_EQ(cutload_read_info(c.data.data(), c.data.size(), &info), c.status) << c.name;
        EXPECT_EQ(info.width, c.width) << c.name;
        EXPECT_EQ(info.height, c.height) << c.name;
        EXPECT_EQ(info.row_bytes, c.rowBytes) << c.name;
    }
    // The size is checked before the data pointer: null with 64 bytes is an invalid argument, but
    // null with 10 bytes is merely too short.
    cutload_info info;
    EXPECT_EQ(cutload_read_info(nullptr, 64, &info), CUTLOAD_INVALID_ARGUMENT);
    EXPECT_EQ(cutload_read_info(nullptr, 10, &info), CUTLOAD_TOO_SHORT) << "too short comes first";
    EXPECT_EQ(cutload_read_info(cases[0].data.data(), 64, nullptr), CUTLOAD_INVALID_ARGUMENT);
}

TEST(Library, DecodeAgreesWithTheReferenceInEveryStatusAndBothDirections) {
    // Records start at byte 52. Row 0 takes bytes 52 to 54, the six repeat records bytes 55 to 60
    // and row 7 bytes 61 to 63, so nothing is left over and changing a single byte can push the
    // decode past the end.
    const std::vector<uint8_t> exact =  // 8 x 8 whose records end at byte 64
        CutData(8, 8, {0x03, 0x80, 0x11, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x80, 0x22});
    std::mt19937 random(1010);
    // The faults made from the exact picture each change one byte. Byte 51 belongs to the header
    // and makes it claim more rows than the eight records present; byte 55 is the length of row 1;
    // byte 61 set to 4 makes the last record need bytes 61 to 64, one more than there is. At 72
    // pixels a row has 9 bytes and so needs 2 flag bytes, which a record of length 2 cannot hold.
    // In the last case 0xC0 calls for two literals and only one follows.
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        cutload_fault fault;
    } cases[] = {
        {"records ending at the end of the data", exact, CUTLOAD_FAULT_NONE},
        {"a random picture", EncodeForTest(RandomPicture(random, 333, 40, 0.3)), CUTLOAD_FAULT_NONE},
        {"2048 wide", EncodeForTest(RandomPicture(random, 2048, 20, 0.6)), CUTLOAD_FAULT_NONE},
        {"63 bytes", PaddedTo(exact, 63), CUTLOAD_FAULT_NONE},
        {"no signature", WithByte(exact, 1, 'u'), CUTLOAD_FAULT_NONE},
        {"too wide", PaddedTo(CutData(2049, 1, {1}), 64), CUTLOAD_FAULT_NONE},
        {"width 0", PaddedTo(CutData(0, 1, {1}), 64), CUTLOAD_FAULT_NONE},
        {"a length byte missing", WithByte(exact, 51, 9), CUTLOAD_FAULT_NO_LENGTH_BYTE},
        {"a length byte of 0", WithByte(exact, 55, 0), CUTLOAD_FAULT_ZERO_LENGTH},
        {"the last record past the end", WithByte(exact, 61, 0x04), CUTLOAD_FAULT_PAST_END},
        {"a record shorter than its flags", PaddedTo(CutData(72, 2, {0x01, 0x02, 0x00}), 64),
         CUTLOAD_FAULT_MISSING_FLAGS},
        {"flags calling for missing literals", PaddedTo(CutData(16, 2, {0x01, 0x03, 0xC0, 0xAA}), 64),
         CUTLOAD_FAULT_MISSING_LITERALS},
    };
    for (const auto& c : cases) {
        // One reference result serves all four layouts, since direction and step change where rows
        // go but not what they hold.
        const ReferenceRows expected = ReferenceDecodeRows(c.data.data(), c.data.size());
        for (const bool bottomUp : {false, true}) {
            for (const ptrdiff_t extraStep : {0, 3}) {
                const std::string where = std::string(c.name) + (bottomUp ? ", bottom-up" : ", top-down") +
                                          ", step row bytes + " + std::to_string(extraStep);
                const Decoded decoded = DecodeThroughLibrary(c.data, extraStep, bottomUp);
                EXPECT_EQ(decoded.status, expected.status) << where;
                EXPECT_EQ(decoded.rows, expected.rows) << where;
                EXPECT_FALSE(decoded.outsideTouched) << where;
                // The kind of fault is checked against the table; the reference supplies the
                // status, the rows and the place of the break.
                EXPECT_EQ(decoded.failure.fault, c.fault) << where;
                if (decoded.status == CUTLOAD_BROKEN) {
                    EXPECT_EQ(decoded.failure.row, expected.brokenRow) << where;
                    EXPECT_EQ(decoded.failure.offset, expected.brokenOffset) << where;
                    EXPECT_NE(decoded.failure.reason, nullptr) << where;
                } else {
                    // Comparing raw bytes covers the whole struct, so any 0xA5 left from
                    // DecodeThroughLibrary's fill fails the test.
                    const cutload_failure zero = {};
                    EXPECT_EQ(0, std::memcmp(&decoded.failure, &zero, sizeof zero)) << where << ": failure not cleared";
                }
            }
        }
    }
}

TEST(Library, RowStepsShorterThanARowAndNullPointersAreRefused) {
    const std::vector<uint8_t> data = PaddedTo(CutData(20, 2, {0x05, 0xE0, 1, 2, 3, 0x01}), 64);  // 3 row bytes
    std::vector<uint8_t> rows(16, kUnwritten);
    cutload_failure failure;
    // A step's size counts, not its sign, so -2 is as short as 2 for rows of 3 bytes. PTRDIFF_MIN
    // is the odd one: it has no positive counterpart, so its size cannot be found by plain
    // negation.
    for (const ptrdiff_t step : {ptrdiff_t{0}, ptrdiff_t{2}, ptrdiff_t{-2}, PTRDIFF_MIN}) {
        // Pointing into the middle of the buffer leaves 8 bytes on either side, so a wrongly
        // accepted step would show in the comparison below whichever way it ran.
        EXPECT_EQ(cutload_decode(data.data(), data.size(), rows.data() + 8, step, &failure), CUTLOAD_INVALID_ARGUMENT)
            << "step " << step;
    }
    EXPECT_EQ(rows, std::vector<uint8_t>(16, kUnwritten)) << "a refused decode wrote a row";
    EXPECT_EQ(cutload_decode(data.data(), data.size(), nullptr, 3, &failure), CUTLOAD_INVALID_ARGUMENT);
    EXPECT_EQ(cutload_decode(nullptr, 64, rows.data(), 3, &failure), CUTLOAD_INVALID_ARGUMENT);
    // A step of exactly 3 is the shortest allowed for this width. The flag byte 0xE0 brings in the
    // literals 1, 2, 3 and the record 0x01 repeats them, giving the six bytes checked next.
    EXPECT_EQ(cutload_decode(data.data(), data.size(), rows.data(), 3, nullptr), CUTLOAD_OK) << "failure may be null";
    EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 6), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
}

// The largest row step is the one whose last row still starts at an address
// that can be formed: (height - 1) x |step| + row bytes <= PTRDIFF_MAX. The
// picture's second record is broken, so the decode writes the top row only
// and then reports BROKEN: a step the check lets through gives BROKEN, one it
// refuses INVALID_ARGUMENT, and no row but the first is ever written.
TEST(Library, TheLargestRowStepIsAcceptedAndOneMoreIsNot) {
    const uint32_t height = 3;
    const std::vector<uint8_t> data = PaddedTo(CutData(20, height, {0x05, 0xE0, 1, 2, 3, 0x00}), 64);  // 3 row bytes
    // With a 64-bit ptrdiff_t this is 4611686018427387902: twice that plus 3 row bytes is exactly
    // PTRDIFF_MAX, and one more step byte would exceed it by 2.
    const ptrdiff_t largest = (PTRDIFF_MAX - 3) / (height - 1);
    const struct {
        ptrdiff_t step;
        cutload_status status;
    } cases[] = {
        {largest, CUTLOAD_BROKEN},
        {-largest, CUTLOAD_BROKEN},
        {largest + 1, CUTLOAD_INVALID_ARGUMENT},
        {-largest - 1, CUTLOAD_INVALID_ARGUMENT},
        {3, CUTLOAD_BROKEN},
        {-3, CUTLOAD_BROKEN},
    };
    for (const auto& c : cases) {
        // Room for the top row only. That suffices because the second record's zero length stops
        // the decode before row 1 is written, even with the huge steps.
        std::vector<uint8_t> row(3, kUnwritten);
        cutload_failure failure;
        EXPECT_EQ(cutload_decode(data.data(), data.size(), row.data(), c.step, &failure), c.status) << "step " << c.step;
        if (c.status == CUTLOAD_BROKEN) {
            EXPECT_EQ(failure.row, 1u) << "step " << c.step;
            EXPECT_EQ(row, (std::vector<uint8_t>{1, 2, 3})) << "step " << c.step;
        } else {
            EXPECT_EQ(row, std::vector<uint8_t>(3, kUnwritten)) << "step " << c.step << ": a refused decode wrote a row";
        }
    }
}

TEST(Library, DescribesEachFaultInOneLine) {
    struct Case {
        std::vector<uint8_t> data;
        const char* line;
    };
    // The numbers in the lines follow from the bytes. In the first case row 0 is the single byte
    // 52, so row 1 starts at 53, asks for 0x20 = 32 bytes and finds 64 - 53 = 11. In the last,
    // twelve one-byte records fill bytes 52 to 63, so row 12 would start at 64, where the data
    // ends.
    const Case cases[] = {
        {PaddedTo(CutData(16, 2, {0x01, 0x20}), 64),
         "row 1: the record runs past the end of the data (needs 32 bytes, 11 left); the record starts at byte 53"},
        {PaddedTo(CutData(16, 1, {0x00}), 64), "row 0: the record's length byte is 0; the record starts at byte 52"},
        {PaddedTo(CutData(72, 1, {0x02, 0x80}), 64),
         "row 0: the record is too short for its flag bytes (needs 3 bytes, its length byte says 2); the record "
         "starts at byte 52"},
        {PaddedTo(CutData(16, 1, {0x03, 0xC0, 0xAA}), 64),
         "row 0: the flag bits call for more literal bytes than the record holds (needs 4 bytes, its length byte "
         "says 3); the record starts at byte 52"},
        {CutData(8, 13, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
         "row 12: the data ends before the record's length byte; the record starts at byte 64"},
    };
    for (const Case& c : cases) {
        // Big enough for every case: at most 13 rows, and the step of 16 exceeds the widest row, 9
        // bytes at 72 pixels.
        std::vector<uint8_t> rows(13 * 16);
        cutload_failure failure;
        ASSERT_EQ(cutload_decode(c.data.data(), c.data.size(), rows.data(), 16, &failure), CUTLOAD_BROKEN) << c.line;
        char line[256];
        EXPECT_EQ(cutload_describe_failure(&failure, line, sizeof line), std::strlen(c.line));
        EXPECT_STREQ(line, c.line);
        char cut[10];
        // The return value is the length of the full text without its terminator, even when the
        // buffer is too small, so a caller can tell that the line was cut. Ten bytes hold 9
        // characters and the terminating null.
        EXPECT_EQ(cutload_describe_failure(&failure, cut, sizeof cut), std::strlen(c.line)) << "the whole length";
        EXPECT_EQ(std::string(cut), std::string(c.line, 9)) << "cut short and terminated";
    }
    // A null failure still has a text, and a null buffer of size 0 just asks for its length.
    EXPECT_EQ(cutload_describe_failure(nullptr, nullptr, 0), std::strlen("no failure"));
}

TEST(Library, NamesEveryStatusAndItsVersion) {
    // The texts are compared word for word, so a change of wording in the library has to be made
    // here too.
    const struct {
        cutload_status status;
        const char* text;
    } texts[] = {
        {CUTLOAD_OK, "success"},
        {CUTLOAD_TOO_SHORT, "too short for a CUT picture (fewer than 64 bytes)"},
        {CUTLOAD_NOT_CUT, "not a CUT picture (the data does not begin with \"CUT_V\")"},
        {CUTLOAD_TOO_WIDE, "wider than the 2048 pixels the decoder reads"},
        {CUTLOAD_EMPTY, "a picture without pixels (width or height 0)"},
        {CUTLOAD_BROKEN, "broken data (a row record is malformed or runs past the end)"},
        {CUTLOAD_INVALID_ARGUMENT,
         "invalid argument (a null pointer, a row step shorter than a row, or too little room for the output)"},
        {CUTLOAD_RECORD_TOO_LONG, "a row differs from the row above in more bytes than one CUT record holds"},
        {CUTLOAD_TOO_TALL, "taller than the 65535 rows a CUT header can state"},
    };
    for (const auto& t : texts) EXPECT_STREQ(cutload_status_text(t.status), t.text);
    // Compares the version the library reports with the macro this test was compiled with.
    EXPECT_STREQ(cutload_version(), CUTLOAD_VERSION);
}

TEST(Library, TellsTheSignatureFromItsFirstFiveBytes) {
    // The match is exact in case and punctuation, needs all five bytes and ignores what follows
    // them. Unlike cutload_read_info it sets no 64-byte minimum, so five bytes are enough for a
    // yes.
    const struct {
        const char* bytes;
        size_t size;
        int expected;
    } cases[] = {{"CUT_V", 5, 1}, {"CUT_Vx", 6, 1}, {"CUT_", 4, 0}, {"CUT_v", 5, 0}, {"cut_V", 5, 0}, {"CUT V", 5, 0},
                 {"\x89PNG", 4, 0}};
    for (const auto& c : cases) EXPECT_EQ(cutload_has_signature(c.bytes, c.size), c.expected) << c.bytes;
    // Null gives a plain no even when the stated size would be long enough.
    EXPECT_EQ(cutload_has_signature(nullptr, 5), 0);
}

}  // namespace
