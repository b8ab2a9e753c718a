// libcutload's encoder: what it writes decodes back to the very rows it was
// given (by the reference decoder), in both row directions; its records are
// the shortest; its bound holds; and every refusal has its status.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cutload.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_decoder.h"

namespace {

// Lays small pictures out in memory, encodes them and judges the bytes in several ways: by
// decoding them again, by walking the records' length bytes, and against bytes worked out by hand.
// EncodeThroughLibrary is the common path: it builds the row buffer, sizes the output with
// cutload_encode_bound and returns status, bytes, capacity and failure together, so that a refusal
// can be checked as fully as a success. The test of the refusal order calls cutload_encode
// directly, since it needs arguments the helper cannot form.
struct Encoded {
    cutload_status status;
    std::vector<uint8_t> data;  // the bytes written, size as returned
    size_t capacity;
    cutload_failure failure;
};

// Encodes the picture's rows laid out `extraStep` bytes apart, bottom-up when asked.
Encoded EncodeThroughLibrary(const TestPicture& picture, size_t extraStep, bool bottomUp) {
    // Rounds up to whole bytes: a width of 9 takes 2.
    const size_t rowBytes = (picture.width + 7) / 8;
    const size_t step = rowBytes + extraStep;
    // The filler shows in the gaps between rows: with 2-byte rows and 5 extra bytes, bytes 2 to 6
    // of each step stay 0xEE, and an encoder that took them for pixels would not decode back to
    // the picture.
    std::vector<uint8_t> laidOut(step * picture.height, 0xEE);
    for (uint32_t r = 0; r < picture.height; ++r) {
        // Bottom-up, row 0 of a picture of 3 rows goes to the third place and row 2 to the first.
        const size_t at = (bottomUp ? picture.height - 1 - r : r) * step;
        std::memcpy(laidOut.data() + at, picture.rows.data() + r * rowBytes, rowBytes);
    }
    // Points at the picture's first row in both layouts; bottom-up that is the last one in memory,
    // and the negative step then walks back to the start. The picture must have at least one row.
    const uint8_t* top = laidOut.data() + (bottomUp ? (picture.height - 1) * step : 0);
    Encoded encoded{};
    encoded.capacity = cutload_encode_bound(picture.width, picture.height);
    encoded.data.resize(encoded.capacity);
    // A value no call is expected to return: if a refusal left it alone, the data would come back
    // 12345 bytes long instead of empty.
    size_t size = 12345;
    encoded.status = cutload_encode(picture.width, picture.height, top,
                                    bottomUp ? -static_cast<ptrdiff_t>(step) : static_cast<ptrdiff_t>(step),
                                    encoded.data.data(), encoded.data.size(), &size, &encoded.failure);
    encoded.data.resize(size);
    return encoded;
}

// True when every record is the shortest for its row: its length byte alone
// for a repeated row, else 1 + F + one literal per set flag bit, no zero literal.
bool RecordsAreShortest(const std::vector<uint8_t>& data, uint32_t width, uint32_t height) {
    // One flag bit per row byte: 2048 pixels make 256 row bytes and 32 flag bytes.
    const size_t rowBytes = (width + 7) / 8, flagCount = (rowBytes + 7) / 8;
    size_t at = CUTLOAD_RECORDS_OFFSET;
    for (uint32_t r = 0; r < height; ++r) {
        // The checked access throws if a wrong length has led past the end, where plain indexing
        // would read outside the vector.
        const size_t length = data.at(at);
        if (length != 1) {
            size_t literals = 0;
            for (size_t k = 0; k < flagCount; ++k) literals += __builtin_popcount(data.at(at + 1 + k));
            // For 16 pixels, flags of 0xC0 mean two literals and a length of 1 + 1 + 2 = 4. No
            // literals at all is refused too, as such a row has the one-byte form.
            if (literals == 0 || length != 1 + flagCount + literals) return false;
            // A literal is the XOR of a byte with the one above it, so a zero would spend a byte
            // on something that did not change.
            for (size_t i = 0; i < literals; ++i)
                if (data.at(at + 1 + flagCount + i) == 0) return false;
        }
        at += length;
    }
    // The last record must end exactly where the data does, unless padding fills it up: records
    // ending at byte 60 still give 64.
    return data.size() == std::max<size_t>(at, CUTLOAD_MIN_DATA_SIZE);
}

TEST(Encode, WritesWhatDecodesBackToTheSameRowsInBothDirections) {
    std::mt19937 random(2024);
    // Several widths sit on either side of a step in the layout: 64 pixels are 8 row bytes with 1
    // flag byte, 65 are 9 row bytes with 2.
    const uint32_t widths[] = {1, 7, 8, 9, 16, 63, 64, 65, 255, 256, 257, 1000, 2047, 2048};
    for (const uint32_t width : widths) {
        for (const double changeOdds : {0.0, 0.1, 0.9}) {
            const TestPicture picture = RandomPicture(random, width, 1 + random() % 40, changeOdds);
            for (const bool bottomUp : {false, true}) {
                for (const size_t extraStep : {size_t{0}, size_t{5}}) {
                    const std::string where = std::to_string(width) + " x " + std::to_string(picture.height) +
                                              ", change odds " + std::to_string(changeOdds) +
                                              (bottomUp ? ", bottom-up" : ", top-down") + ", step + " +
                                              std::to_string(extraStep);
                    const Encoded encoded = EncodeThroughLibrary(picture, extraStep, bottomUp);
                    // Stops here on a refusal, since the checks below need encoded bytes.
                    ASSERT_EQ(encoded.status, CUTLOAD_OK) << where;
                    EXPECT_LE(encoded.data.size(), encoded.capacity) << where;
                    EXPECT_TRUE(RecordsAreShortest(encoded.data, width, picture.height)) << where;
                    const ReferenceRows decoded = ReferenceDecodeRows(encoded.data.data(), encoded.data.size());
                    EXPECT_EQ(decoded.status, CUTLOAD_OK) << where;
                    // Both layouts are held against the same rows, so the order in memory must not
                    // reach the encoded data.
                    EXPECT_EQ(decoded.rows, picture.rows) << where;
                }
            }
        }
    }
}

TEST(Encode, WritesTheHeaderTheRecordsAndThePaddingByteForByte) {
    // 16 x 3: the first row itself, a repeat, then one byte changed back.
    const TestPicture picture{16, 3, {0xAA, 0xBB, 0xAA, 0xBB, 0x00, 0xBB}};
    // The high bytes of width and height, at 48 and 50, stay zero, as do the four bytes of padding
    // after the records, which end at byte 60.
    std::vector<uint8_t> expected(64, 0);
    std::memcpy(expected.data(), "CUT_V", 5);
    expected[49] = 16;
    expected[51] = 3;
    // Row 0 is coded against a row of zeros, so its literals are its own bytes. Row 2 flags only
    // its first byte, and 0xAA XOR 0xAA gives the 0x00 wanted.
    const uint8_t records[] = {0x04, 0xC0, 0xAA, 0xBB, 0x01, 0x03, 0x80, 0xAA};
    std::memcpy(expected.data() + 52, records, sizeof records);
    const Encoded encoded = EncodeThroughLibrary(picture, 0, false);
    ASSERT_EQ(encoded.status, CUTLOAD_OK);
    EXPECT_EQ(encoded.data, expected);
}

// An encoder that masked the unused bits would turn the second bytes, 0xFF and 0x0F, into 0xF0 and
// 0x00.
TEST(Encode, KeepsTheBitsPastTheWidthAsGiven) {
    const TestPicture picture{12, 2, {0xFF, 0xFF, 0x80, 0x0F}};  // the low 4 bits of each second byte lie past 12
    const Encoded encoded = EncodeThroughLibrary(picture, 0, false);
    ASSERT_EQ(encoded.status, CUTLOAD_OK);
    std::vector<uint8_t> rows(4);
    ASSERT_EQ(cutload_decode(encoded.data.data(), encoded.data.size(), rows.data(), 2, nullptr), CUTLOAD_OK);
    EXPECT_EQ(rows, picture.rows);
}

TEST(Encode, TheBoundIsWhatTheLongestRecordsTake) {
    // Every row differs from the one above in as many bytes as a record holds.
    for (const uint32_t width : {1u, 9u, 300u, 2048u}) {
        const size_t rowBytes = (width + 7) / 8;
        // The length is a single byte, so a record ends at 255: at 2048 pixels 255 - 1 - 32 leaves
        // 222 literals. At 300 pixels the row's own 38 bytes are the limit.
        const size_t most = std::min<size_t>(rowBytes, 255 - 1 - (rowBytes + 7) / 8);
        TestPicture picture{width, 40, std::vector<uint8_t>(rowBytes * 40)};
        // 0xA5 and 0x5A differ in every bit, and row 0 differs from the zeros above it, so no row
        // falls back to a shorter record.
        for (uint32_t r = 0; r < picture.height; ++r)
            for (size_t i = 0; i < most; ++i) picture.rows[r * rowBytes + i] = static_cast<uint8_t>(r % 2 ? 0x5A : 0xA5);
        const Encoded encoded = EncodeThroughLibrary(picture, 0, false);
        ASSERT_EQ(encoded.status, CUTLOAD_OK) << width;
        EXPECT_EQ(encoded.data.size(), encoded.capacity) << width;
    }
    EXPECT_EQ(cutload_encode_bound(1, 1), size_t{CUTLOAD_MIN_DATA_SIZE}) << "never fewer than 64";
    // The header's 52 bytes and 65535 records of 255 bytes come to 16711477.
    EXPECT_EQ(cutload_encode_bound(2048, 65535), CUTLOAD_MAX_DATA_SIZE);
    // Each pair puts one side just outside 1 to 2048 by 1 to 65535; the bound has no status, so 0
    // is its refusal.
    for (const auto& refused : {std::make_pair(0u, 1u), {1u, 0u}, {2049u, 1u}, {1u, 65536u}})
        EXPECT_EQ(cutload_encode_bound(refused.first, refused.second), 0u) << refused.first << " x " << refused.second;
}

TEST(Encode, ARowNoRecordHoldsIsNamedWithItsCounts) {
    // 2048 wide: a record holds 222 literals; row 1 differs from row 0 in 223 bytes.
    TestPicture picture{2048, 3, std::vector<uint8_t>(3 * 256, 0)};
    for (size_t i = 0; i < 223; ++i) picture.rows[256 + i] = 0xFF;
    for (const bool bottomUp : {false, true}) {
        const Encoded encoded = EncodeThroughLibrary(picture, 0, bottomUp);
        EXPECT_EQ(encoded.status, CUTLOAD_RECORD_TOO_LONG);
        EXPECT_TRUE(encoded.data.empty()) << "size is 0";
        // Row 2 differs from row 1 in the same 223 bytes, so this also checks that the first row
        // that does not fit is the one named.
        EXPECT_EQ(encoded.failure.row, 1u);
        EXPECT_EQ(encoded.failure.fault, CUTLOAD_FAULT_TOO_MANY_CHANGES);
        EXPECT_EQ(encoded.failure.needed, 223u);
        EXPECT_EQ(encoded.failure.available, 222u);
        EXPECT_EQ(encoded.failure.offset, 52u + 1) << "after row 0's record, a repeat";
        char line[256];
        cutload_describe_failure(&encoded.failure, line, sizeof line);
        EXPECT_STREQ(line,
                     "row 1: the row differs from the one above in more bytes than one record holds (223 bytes "
                     "differ, a record of this width holds 222)");
    }
}

TEST(Encode, RefusesBadSizesPointersStepsAndRoomInThisOrder) {
    const uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // 52 + 4 * (1 + 1 + 2) = 68 bytes, so the case one byte short offers 67.
    std::vector<uint8_t> out(cutload_encode_bound(16, 4));
    uint8_t* o = out.data();
    const size_t room = out.size();
    size_t size = 99;
    size_t* s = &size;
    const struct {
        const char* name;
        uint32_t width, height;
        const void* first;
        // The cases include the most negative value, which has no positive counterpart: negating
        // it to get a distance would overflow.
        ptrdiff_t step;
        void* out;
        size_t capacity;
        size_t* size;
        cutload_status status;
    } cases[] = {
        {"no place for the size", 16, 4, rows, 2, o, room, nullptr, CUTLOAD_INVALID_ARGUMENT},
        {"2049 wide, null rows", 2049, 4, nullptr, 2, o, room, s, CUTLOAD_TOO_WIDE},
        {"65536 rows", 16, 65536, rows, 2, o, room, s, CUTLOAD_TOO_TALL},
        {"width 0", 0, 4, rows, 2, o, room, s, CUTLOAD_EMPTY},
        {"height 0", 16, 0, rows, 2, o, room, s, CUTLOAD_EMPTY},
        {"null rows", 16, 4, nullptr, 2, o, room, s, CUTLOAD_INVALID_ARGUMENT},
        {"null output", 16, 4, rows, 2, nullptr, room, s, CUTLOAD_INVALID_ARGUMENT},
        {"a step shorter than a row", 16, 4, rows, 1, o, room, s, CUTLOAD_INVALID_ARGUMENT},
        {"a step no address can reach", 16, 4, rows, PTRDIFF_MIN, o, room, s, CUTLOAD_INVALID_ARGUMENT},
        {"one byte less than the bound", 16, 4, rows, 2, o, room - 1, s, CUTLOAD_INVALID_ARGUMENT},
        {"the bound", 16, 4, rows, 2, o, room, s, CUTLOAD_OK},
    };
    for (const auto& c : cases) {
        // Set again for each case, so that a refusal has to write the 0 itself and cannot inherit
        // it from the case before.
        size = 99;
        cutload_failure failure;
        std::memset(&failure, 0xA5, sizeof failure);
        EXPECT_EQ(cutload_encode(c.width, c.height, c.first, c.step, c.out, c.capacity, c.size, &failure), c.status)
            << c.name;
        if (c.size != nullptr) {
            EXPECT_EQ(size != 0, c.status == CUTLOAD_OK) << c.name << ": size " << size;
        }
        // Compared as raw bytes: any field the call did not clear still holds 0xA5. This is asked
        // of the successful case as well.
        const cutload_failure zero = {};
        EXPECT_EQ(0, std::memcmp(&failure, &zero, sizeof zero)) << c.name << ": failure not cleared";
    }
    EXPECT_EQ(cutload_encode(16, 4, rows, 2, o, room, s, nullptr), CUTLOAD_OK) << "failure may be null";
}

}  // namespace
