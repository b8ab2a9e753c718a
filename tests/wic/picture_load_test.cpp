// The input layer's load: a picture read from sources that hand over their
// bytes in pieces, say their size right, wrongly or not at all, or fail;
// decoded as the reference decoder decodes it, refused with the library's
// status, and never read or held past what the picture can reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "input/byte_block.h"
#include "input/picture_load.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_decoder.h"

namespace {

constexpr int32_t kReadFault = -2147024873;  // HRESULT_FROM_WIN32(ERROR_CRC)

// A source over bytes: at most `chunk` bytes a read (0: any), failing from
// `failAt` on, saying `said` as its size.
struct TestSource {
    std::vector<uint8_t> bytes;
    size_t chunk = 0;
    size_t failAt = SIZE_MAX;
    uint64_t said = kUnknownSourceSize;
    size_t position = 0;
    size_t furthestAsked = 0;

    ByteSource Source() { return ByteSource{Read, this, said}; }

    static int32_t Read(void* context, uint8_t* buffer, size_t capacity, size_t* got) {
        TestSource& source = *static_cast<TestSource*>(context);
        *got = 0;
        source.furthestAsked = std::max(source.furthestAsked, source.position + capacity);
        if (source.position >= source.bytes.size()) return 0;
        if (source.position >= source.failAt) return kReadFault;
        size_t take = std::min({capacity, source.bytes.size() - source.position, source.failAt - source.position});
        if (source.chunk != 0) take = std::min(take, source.chunk);
        std::memcpy(buffer, source.bytes.data() + source.position, take);
        source.position += take;
        *got = take;
        return 0;
    }
};

std::vector<uint8_t> Picture(uint32_t width, uint32_t height, double changeOdds) {
    std::mt19937 random(width * 7919 + height);
    return EncodeForTest(RandomPicture(random, width, height, changeOdds));
}

void ExpectLoadsAsTheReference(TestSource source, const std::string& what) {
    DecodedPicture picture;
    const LoadResult load = LoadPicture(source.Source(), &picture);
    const ReferenceRows reference = ReferenceDecodeRows(source.bytes.data(), source.bytes.size());
    ASSERT_EQ(reference.status, CUTLOAD_OK) << what;
    ASSERT_EQ(load.fault, LoadFault::kNone) << what;
    EXPECT_EQ(picture.info.width, reference.width) << what;
    EXPECT_EQ(picture.info.height, reference.height) << what;
    ASSERT_EQ(picture.rows.size(), reference.rows.size()) << what;
    EXPECT_TRUE(std::equal(reference.rows.begin(), reference.rows.end(), picture.rows.data())) << what;
}

TEST(PictureLoad, DecodesAsTheReferenceFromEverySortOfSource) {
    const std::vector<std::vector<uint8_t>> pictures = {Picture(1, 1, 0.5), Picture(13, 40, 0.3),
                                                        Picture(2048, 64, 0.9), Picture(640, 200, 0.05)};
    struct Kind { const char* name; size_t chunk; int said; };  // said: 0 exact, 1 none, 2 half, 3 twice
    const Kind kinds[] = {{"whole, exact size", 0, 0}, {"byte by byte, no size", 1, 1},
                          {"7 bytes a read, half the size said", 7, 2}, {"4 KB a read, twice the size said", 4096, 3}};
    for (const std::vector<uint8_t>& data : pictures) {
        for (const Kind& kind : kinds) {
            TestSource source;
            source.bytes = data;
            source.chunk = kind.chunk;
            const uint64_t sizes[] = {data.size(), kUnknownSourceSize, data.size() / 2, data.size() * 2};
            source.said = sizes[kind.said];
            ExpectLoadsAsTheReference(source, std::string(kind.name) + ", " + std::to_string(data.size()) + " bytes");
        }
    }
    FreeKeptBlocks();
}

TEST(PictureLoad, RefusesWithTheLibrarysStatusAndKeepsNoRows) {
    std::vector<uint8_t> lowerCase = PaddedTo(CutData(8, 1, {0x01}), 64);
    lowerCase[4] = 'v';
    std::vector<uint8_t> shortByOne = PaddedTo(CutData(8, 1, {0x01}), 64);
    shortByOne.resize(63);
    const std::vector<uint8_t> whole = Picture(64, 40, 0.4);
    struct Case { const char* name; std::vector<uint8_t> data; cutload_status status; };
    const Case cases[] = {
        {"no bytes", {}, CUTLOAD_TOO_SHORT},
        {"63 bytes", shortByOne, CUTLOAD_TOO_SHORT},
        {"\"CUT_v\"", lowerCase, CUTLOAD_NOT_CUT},
        {"2049 pixels wide", PaddedTo(CutData(2049, 1, {0x01}), 64), CUTLOAD_TOO_WIDE},
        {"no rows", PaddedTo(CutData(16, 0, {}), 64), CUTLOAD_EMPTY},
        {"a zero-length record", PaddedTo(CutData(8, 2, {0x03, 0x80, 0x80, 0x00}), 64), CUTLOAD_BROKEN},
        {"the last record cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 1), CUTLOAD_BROKEN},
    };
    for (const Case& c : cases) {
        TestSource source;
        source.bytes = c.data;
        source.said = c.data.size();
        DecodedPicture picture;
        const LoadResult load = LoadPicture(source.Source(), &picture);
        EXPECT_EQ(load.fault, LoadFault::kRefused) << c.name;
        EXPECT_EQ(load.status, c.status) << c.name;
        EXPECT_EQ(picture.rows.size(), 0u) << c.name;
        EXPECT_EQ(picture.rows.data(), nullptr) << c.name;
    }
}

TEST(PictureLoad, HandsBackTheSourcesOwnFailure) {
    const std::vector<uint8_t> data = Picture(200, 60, 0.5);
    ASSERT_GT(data.size(), 500u);
    for (const size_t failAt : {size_t{0}, size_t{10}, size_t{63}, size_t{64}, size_t{500}, data.size() - 1}) {
        TestSource source;
        source.bytes = data;
        source.failAt = failAt;
        source.said = source.bytes.size();
        DecodedPicture picture;
        const LoadResult load = LoadPicture(source.Source(), &picture);
        EXPECT_EQ(load.fault, LoadFault::kSourceFailed) << "failing at " << failAt;
        EXPECT_EQ(load.sourceCode, kReadFault) << "failing at " << failAt;
        EXPECT_EQ(picture.rows.size(), 0u);
    }
    // A header alone, refused or not, is all that QueryCapability reads.
    TestSource header;
    header.bytes = Picture(100, 30, 0.5);
    header.failAt = 64;
    cutload_info info;
    EXPECT_EQ(ReadPictureHeader(header.Source(), &info).fault, LoadFault::kNone);
    EXPECT_EQ(info.width, 100u);
    EXPECT_EQ(header.furthestAsked, 64u);
    FreeKeptBlocks();
}

// A picture at the start of a long file: the source is asked for no byte
// past the longest records the height allows, and the block holds no more.
TEST(PictureLoad, ReadsAndHoldsNoMoreThanThePictureCanReach) {
    const std::vector<uint8_t> picture = Picture(2048, 3, 1.0);
    const size_t reach = CUTLOAD_RECORDS_OFFSET + 3 * CUTLOAD_MAX_RECORD_SIZE;
    for (const bool sizeSaid : {true, false}) {
        TestSource source;
        source.bytes = picture;
        source.bytes.resize(1 << 20, 0x55);
        source.said = sizeSaid ? source.bytes.size() : kUnknownSourceSize;
        PictureBytes bytes;
        ASSERT_EQ(ReadPictureBytes(source.Source(), &bytes).fault, LoadFault::kNone);
        EXPECT_LE(source.furthestAsked, reach);
        EXPECT_EQ(bytes.size, reach);
        EXPECT_EQ(bytes.block.size(), reach);
        source.position = 0;
        ExpectLoadsAsTheReference(source, sizeSaid ? "a long file" : "a long stream");
    }
    // A source that says its size gets one block of exactly that size.
    TestSource exact;
    exact.bytes = picture;
    exact.said = picture.size();
    PictureBytes bytes;
    ASSERT_EQ(ReadPictureBytes(exact.Source(), &bytes).fault, LoadFault::kNone);
    EXPECT_EQ(bytes.size, picture.size());
    EXPECT_EQ(bytes.block.size(), picture.size());
    FreeKeptBlocks();
}

// Freed blocks of up to kKeptBlockLimit bytes serve the next ones that need
// at least half of them; a block keeps its bytes when it grows.
TEST(ByteBlocks, AFreedBlockServesTheNextOfItsSizeAndGrowingKeepsTheBytes) {
    FreeKeptBlocks();
    ByteBlock first;
    ASSERT_TRUE(first.Resize(1 << 20));
    const uint8_t* memory = first.data();
    first.Release();
    ByteBlock small, second;
    ASSERT_TRUE(small.Resize(1000));
    EXPECT_NE(small.data(), memory) << "a block far too large for its need";
    ASSERT_TRUE(second.Resize((1 << 19) + 1));
    EXPECT_EQ(second.data(), memory);
    for (size_t i = 0; i < 1000; ++i) second.data()[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(second.Resize(3 << 20));
    EXPECT_EQ(second.size(), size_t{3} << 20);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(second.data()[i], static_cast<uint8_t>(i * 7));
    second.Release();
    small.Release();
    FreeKeptBlocks();
}

}  // namespace
