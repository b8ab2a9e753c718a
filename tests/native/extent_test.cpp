// cutload_find_extent: where a picture's data ends, from its first bytes:
// small cases worked out by hand, every prefix of random pictures against
// the decode, a follow taken up again against one begun afresh, and every
// refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cutload.h"
#include "tests/support/cut_fixtures.h"

namespace {

struct Answer {
    cutload_status status;
    size_t end, needed, room;
};

bool operator==(const Answer& a, const Answer& b) {
    return a.status == b.status && a.end == b.end && a.needed == b.needed && a.room == b.room;
}

std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << cutload_status_text(a.status) << ", end " << a.end << ", needed " << a.needed << ", room " << a.room;
}

// The first `size` bytes of data, in a block of exactly that size, so that
// AddressSanitizer sees a read past them.
Answer FindExtent(const std::vector<uint8_t>& data, size_t size, cutload_extent* extent) {
    const std::vector<uint8_t> prefix(data.begin(), data.begin() + static_cast<ptrdiff_t>(size));
    const cutload_status status = cutload_find_extent(prefix.data(), prefix.size(), extent);
    return {status, extent->end, extent->needed, extent->room};
}

Answer FreshExtent(const std::vector<uint8_t>& data, size_t size) {
    cutload_extent extent = {};
    return FindExtent(data, size, &extent);
}

// 16 x 20, every row a repeat record of one byte: the records end at byte 72.
std::vector<uint8_t> TwentyRepeats() {
    std::vector<uint8_t> data = CutData(16, 20, {});
    data.resize(72, 1);
    return data;
}

TEST(Extent, SmallCasesWorkedOutByHand) {
    const std::vector<uint8_t> repeats = TwentyRepeats();
    // 8 x 3: records of 3, 1 and 12 bytes end at byte 68.
    std::vector<uint8_t> longLast = CutData(8, 3, {3, 0x80, 0xFF, 1, 12, 0x80, 0x0F});
    longLast.resize(68, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        size_t size;
        Answer answer;
    } cases[] = {
        {"no bytes: the header is 64 bytes away", {}, 0, {CUTLOAD_OK, 0, 64, CUTLOAD_MAX_DATA_SIZE}},
        {"10 bytes", repeats, 10, {CUTLOAD_OK, 0, 54, CUTLOAD_MAX_DATA_SIZE - 10}},
        {"63 bytes", repeats, 63, {CUTLOAD_OK, 0, 1, CUTLOAD_MAX_DATA_SIZE - 63}},
        {"the first 64: 12 records read, 8 to come of 1 to 255 bytes", repeats, 64, {CUTLOAD_OK, 0, 8, 8 * 255}},
        {"one byte short of the last record", repeats, 71, {CUTLOAD_OK, 0, 1, 255}},
        {"all 72", repeats, 72, {CUTLOAD_OK, 72, 0, 0}},
        {"bytes after the picture", PaddedTo(repeats, 100), 100, {CUTLOAD_OK, 72, 0, 0}},
        {"records ending before byte 64: the first 64 still belong", PaddedTo(CutData(8, 2, {1, 1}), 80), 80,
         {CUTLOAD_OK, 64, 0, 0}},
        {"the last record's length known, its bytes not here", longLast, 64, {CUTLOAD_OK, 0, 4, 4}},
        {"the last record whole", longLast, 68, {CUTLOAD_OK, 68, 0, 0}},
        {"no signature", PaddedTo({'C', 'U', 'T', '_', 'W'}, 64), 64, {CUTLOAD_NOT_CUT, 0, 0, 0}},
        {"2049 pixels wide", PaddedTo(CutData(2049, 1, {1}), 64), 64, {CUTLOAD_TOO_WIDE, 0, 0, 0}},
        {"width 0", PaddedTo(CutData(0, 1, {1}), 64), 64, {CUTLOAD_EMPTY, 0, 0, 0}},
        {"height 0", PaddedTo(CutData(8, 0, {}), 64), 64, {CUTLOAD_EMPTY, 0, 0, 0}},
        {"a refused header says nothing before its 64th byte", PaddedTo(CutData(2049, 1, {1}), 64), 63,
         {CUTLOAD_OK, 0, 1, CUTLOAD_MAX_DATA_SIZE - 63}},
        {"a length byte of 0 in row 3", PaddedTo(CutData(8, 5, {1, 1, 1, 0, 1}), 64), 64,
         {CUTLOAD_BROKEN, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FreshExtent(c.data, c.size), c.answer);
    }
}

TEST(Extent, ABrokenRecordIsNamedByItsRowAndOffset) {
    cutload_extent extent = {};
    EXPECT_EQ(FindExtent(PaddedTo(CutData(8, 5, {1, 1, 3, 0x80, 0xFF, 0, 1}), 64), 64, &extent).status,
              CUTLOAD_BROKEN);
    EXPECT_EQ(extent.records, 3u);
    EXPECT_EQ(extent.next_record, 57u);
    // Asked again, with or without more bytes: the same.
    EXPECT_EQ(FindExtent(PaddedTo(CutData(8, 5, {1, 1, 3, 0x80, 0xFF, 0, 1}), 90), 90, &extent).status,
              CUTLOAD_BROKEN);
    EXPECT_EQ(extent.records, 3u);
}

// For every prefix of a picture with other bytes after it: a known end is
// the picture's own and leaves the decode as it is, an unknown one never
// asks for a byte past the picture and allows for all of it, and a follow
// taken up again answers as one begun afresh.
TEST(Extent, EveryPrefixOfRandomPicturesAgreesWithTheDecode) {
    std::mt19937 random(2207);
    const struct { uint32_t width, height; double changeOdds; } sizes[] = {
        {1, 1, 0.5}, {8, 12, 0.5}, {9, 30, 0.3}, {300, 40, 0.2}, {2048, 6, 0.9}, {2048, 3, 0.0},
    };
    for (const auto& size : sizes) {
        const std::vector<uint8_t> picture = EncodeForTest(RandomPicture(random, size.width, size.height, size.changeOdds));
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                     std::to_string(picture.size()) + " bytes");
        std::vector<uint8_t> data = picture;
        data.insert(data.end(), 300, 0xEE);
        cutload_info info;
        ASSERT_EQ(cutload_read_info(data.data(), data.size(), &info), CUTLOAD_OK);
        std::vector<uint8_t> whole(size_t{info.row_bytes} * info.height), cut(whole.size());
        ASSERT_EQ(cutload_decode(data.data(), data.size(), whole.data(), info.row_bytes, nullptr), CUTLOAD_OK);

        cutload_extent followed = {};
        for (size_t prefix = 0; prefix <= data.size(); ++prefix) {
            SCOPED_TRACE("the first " + std::to_string(prefix) + " bytes");
            const Answer answer = FindExtent(data, prefix, &followed);
            ASSERT_EQ(answer, FreshExtent(data, prefix)) << "taken up again";
            ASSERT_EQ(answer.status, CUTLOAD_OK);
            if (prefix >= picture.size()) {
                ASSERT_EQ(answer.end, picture.size());
            } else {
                ASSERT_EQ(answer.end, 0u);
                ASSERT_GE(answer.needed, 1u);
                ASSERT_LE(prefix + answer.needed, picture.size()) << "asks for bytes after the picture";
                ASSERT_GE(prefix + answer.room, picture.size()) << "leaves out bytes of the picture";
            }
        }
        ASSERT_EQ(cutload_decode(data.data(), picture.size(), cut.data(), info.row_bytes, nullptr), CUTLOAD_OK);
        EXPECT_EQ(cut, whole) << "the bytes up to the end decode as the whole data";
    }
}

// A reader that asks for exactly what it is told is needed reaches the
// picture's end in as many steps as records, and never passes it.
TEST(Extent, AReaderTakingWhatIsNeededStopsAtTheLastRecord) {
    std::mt19937 random(58);
    std::vector<uint8_t> data = EncodeForTest(RandomPicture(random, 640, 200, 0.1));
    const size_t pictureSize = data.size();
    data.insert(data.end(), 1000, 0x01);
    cutload_extent extent = {};
    size_t have = 0;
    int steps = 0;
    for (Answer answer = FindExtent(data, have, &extent); answer.end == 0; answer = FindExtent(data, have, &extent)) {
        ASSERT_EQ(answer.status, CUTLOAD_OK);
        have += answer.needed;
        ASSERT_LE(have, pictureSize);
        ++steps;
    }
    EXPECT_EQ(have, pictureSize);
    EXPECT_EQ(extent.end, pictureSize);
    EXPECT_LE(steps, 201);
}

TEST(Extent, RefusesNullPointersAndFollowsNoCallLeaves) {
    const std::vector<uint8_t> repeats = TwentyRepeats();
    cutload_extent extent = {};
    EXPECT_EQ(cutload_find_extent(repeats.data(), repeats.size(), nullptr), CUTLOAD_INVALID_ARGUMENT);
    EXPECT_EQ(cutload_find_extent(nullptr, 64, &extent), CUTLOAD_INVALID_ARGUMENT);
    EXPECT_EQ(cutload_find_extent(nullptr, 0, &extent), CUTLOAD_OK) << "no bytes need no pointer";
    EXPECT_EQ(extent.needed, 64u);
    const struct {
        const char* name;
        size_t nextRecord;
        uint32_t records;
        size_t size;
    } impossible[] = {
        {"records without a place", 0, 3, 72},
        {"more records than the header's height", 80, 21, 72},
        {"a place before the records begin", 51, 0, 72},
        {"records of less than a byte each", 60, 9, 72},
        {"records longer than 255 bytes each", 52 + 2 * 255 + 1, 2, 72},
        {"a follow on fewer bytes than its header", 64, 12, 63},
    };
    for (const auto& c : impossible) {
        SCOPED_TRACE(c.name);
        std::memset(&extent, 0, sizeof extent);
        extent.next_record = c.nextRecord;
        extent.records = c.records;
        extent.end = extent.needed = extent.room = 99;
        EXPECT_EQ(FindExtent(repeats, c.size, &extent), (Answer{CUTLOAD_INVALID_ARGUMENT, 0, 0, 0}));
    }
}

}  // namespace
