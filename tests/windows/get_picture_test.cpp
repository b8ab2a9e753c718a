// GetPicture through the real DLL: memory and file input, the DIB it returns,
// the result blocks handed to the host, and the failure codes with real files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/cut_fixtures.h"
#include "tests/windows/plugin_under_test.h"
#include "tests/windows/test_files.h"

namespace {

// A 16 x 4 picture whose records end exactly at byte 64:
// rows FF 01, F0 11, 00 11, 00 11 (the last record repeats the row above).
std::vector<uint8_t> ExactSixtyFourBytes() {
    return CutData(16, 4, {4, 0xC0, 0xFF, 0x01, 4, 0xC0, 0x0F, 0x10, 3, 0x80, 0xF0, 1});
}

BITMAPINFOHEADER InfoHeader(const DecodedPicture& decoded) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, decoded.info.data(), sizeof header);
    return header;
}

void ExpectInfoBlock(const DecodedPicture& decoded, LONG width, LONG height, DWORD imageSize) {
    ASSERT_EQ(decoded.info.size(), 48u);
    const BITMAPINFOHEADER header = InfoHeader(decoded);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, width);
    EXPECT_EQ(header.biHeight, height);  // positive: rows bottom-up
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 1);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(header.biSizeImage, imageSize);
    EXPECT_EQ(header.biXPelsPerMeter, 0);
    EXPECT_EQ(header.biYPelsPerMeter, 0);
    EXPECT_EQ(header.biClrUsed, 2u);
    EXPECT_EQ(header.biClrImportant, 2u);
    const std::vector<uint8_t> palette(decoded.info.begin() + 40, decoded.info.end());
    EXPECT_EQ(palette, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0})) << "black, then white";
}

TEST(GetPicture, ReturnsBottomUpRowsWithPaddedStride) {
    // 20 pixels: 3 row bytes, stride 4. The first row record ends up last in memory.
    const TestPicture picture = {20, 3, {0x80, 0x00, 0x01, 0xFF, 0x0F, 0xF0, 0x12, 0x34, 0x50}};
    const std::vector<uint8_t> data = EncodeForTest(picture);
    const std::vector<uint8_t> expectedBits = {
        0x12, 0x34, 0x50, 0, 0xFF, 0x0F, 0xF0, 0, 0x80, 0x00, 0x01, 0};
    const std::string path = TestFilePath("layout.cut");
    WriteTestFile(path, AfterFiller(777, data));

    const DecodedPicture fromMemory = DecodeFromMemory(data);
    const DecodedPicture fromFile = DecodeFromFile(path, 777);
    for (const DecodedPicture* decoded : {&fromMemory, &fromFile}) {
        ASSERT_EQ(decoded->result, 0);
        ExpectInfoBlock(*decoded, 20, 3, 12);
        EXPECT_EQ(decoded->bits, expectedBits);
    }
}

struct LayoutCase {
    const char* what;
    std::vector<uint8_t> data;
    LONG width;
    LONG height;
    std::vector<uint8_t> bits;
};

TEST(GetPicture, SmallPicturesAndTheirEdges) {
    const LayoutCase cases[] = {
        {"16 x 2 of repeat records and 10 unclaimed bytes: all black", PaddedTo(CutData(16, 2, {1, 1}), 64),
         16, 2, std::vector<uint8_t>(8, 0)},
        {"8 pixels wide: one row byte, three pad bytes", PaddedTo(CutData(8, 2, {3, 0x80, 0xAA, 1}), 64), 8, 2,
         {0xAA, 0, 0, 0, 0xAA, 0, 0, 0}},
        {"data ending exactly after the last record", ExactSixtyFourBytes(), 16, 4,
         {0x00, 0x11, 0, 0, 0x00, 0x11, 0, 0, 0xF0, 0x11, 0, 0, 0xFF, 0x01, 0, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedPicture decoded = DecodeFromMemory(c.data);
        ASSERT_EQ(decoded.result, 0);
        ExpectInfoBlock(decoded, c.width, c.height, static_cast<DWORD>(c.bits.size()));
        EXPECT_EQ(decoded.bits, c.bits);
    }
}

TEST(GetPicture, RandomPicturesRoundTripFromMemoryAndFile) {
    std::mt19937 random(2024);
    const uint32_t widths[] = {1, 7, 8, 9, 31, 32, 33, 255, 1000, 2047, 2048};
    for (const uint32_t width : widths) {
        SCOPED_TRACE("width " + std::to_string(width));
        const TestPicture picture = RandomPicture(random, width, 1 + width % 97, 0.3);
        const std::vector<uint8_t> data = EncodeForTest(picture);
        const std::string path = TestFilePath("random-" + std::to_string(width) + ".cut");
        WriteTestFile(path, AfterFiller(width, data));

        const DecodedPicture fromMemory = DecodeFromMemory(data);
        ASSERT_EQ(fromMemory.result, 0);
        EXPECT_EQ(fromMemory.bits, ExpectedBits(picture));
        const DecodedPicture fromFile = DecodeFromFile(path, width);
        ASSERT_EQ(fromFile.result, 0);
        EXPECT_EQ(fromFile.info, fromMemory.info);
        EXPECT_EQ(fromFile.bits, fromMemory.bits);
        EXPECT_EQ(DecodeFromMemory(data).bits, fromMemory.bits) << "a second decode differs";
    }
}

TEST(GetPicture, LowThreeFlagBitsChooseTheInput) {
    const TestPicture picture = {8, 1, {0x5A}};
    const std::vector<uint8_t> data = EncodeForTest(picture);
    const std::string path = TestFilePath("flags.cut");
    WriteTestFile(path, data);
    const std::vector<uint8_t> expectedBits = {0x5A, 0, 0, 0};

    struct FlagsCase {
        unsigned flags;
        bool memory;
    };
    const FlagsCase cases[] = {{1, true}, {2, true}, {4, true}, {7, true}, {0xFFFFFFF9u, true},
                               {0, false}, {8, false}, {0xFFFFFFF8u, false}};
    for (const FlagsCase& c : cases) {
        const LPCSTR buffer = c.memory ? reinterpret_cast<LPCSTR>(data.data()) : path.c_str();
        const LONG_PTR length = c.memory ? static_cast<LONG_PTR>(data.size()) : 0;
        const DecodedPicture decoded = DecodePicture(buffer, length, c.flags);
        ASSERT_EQ(decoded.result, 0) << "flags " << c.flags;
        EXPECT_EQ(decoded.bits, expectedBits) << "flags " << c.flags;
    }
}

void ExpectHostOwnedBlock(HLOCAL block, SIZE_T size, const char* what) {
    ASSERT_NE(block, nullptr) << what;
    EXPECT_EQ(LocalFlags(block) & LMEM_LOCKCOUNT, 0u) << what << " is handed over locked";
    void* address = LocalLock(block);
    EXPECT_NE(address, nullptr) << what;
    EXPECT_NE(address, static_cast<void*>(block)) << what << " is not movable";
    EXPECT_GE(LocalSize(block), size) << what;
    LocalUnlock(block);
    EXPECT_EQ(LocalFree(block), nullptr) << what << " cannot be freed with LocalFree";
}

TEST(GetPicture, HandsOverMovableUnlockedBlocks) {
    const std::vector<uint8_t> data = EncodeForTest({40, 3, std::vector<uint8_t>(15, 0x81)});
    const std::string path = TestFilePath("blocks.cut");
    WriteTestFile(path, data);
    const struct {
        LPCSTR buffer;
        LONG_PTR length;
        unsigned flags;
    } inputs[] = {{reinterpret_cast<LPCSTR>(data.data()), static_cast<LONG_PTR>(data.size()), 1},
                  {path.c_str(), 0, 0}};
    for (const auto& input : inputs) {
        HLOCAL info = nullptr;
        HLOCAL bits = nullptr;
        ASSERT_EQ(Plugin().getPicture(input.buffer, input.length, input.flags, &info, &bits, nullptr, 0), 0);
        ExpectHostOwnedBlock(info, 48, "the info block");
        ExpectHostOwnedBlock(bits, 3 * 8, "the bits block");
    }
}

int SPI_CALL CountProgressCall(int, int, LONG_PTR data) {
    ++*reinterpret_cast<int*>(data);
    return 0;
}

TEST(GetPicture, NeverCallsTheProgressCallback) {
    const std::vector<uint8_t> data = EncodeForTest({64, 16, std::vector<uint8_t>(128, 0x0F)});
    int calls = 0;
    HLOCAL info = nullptr;
    HLOCAL bits = nullptr;
    ASSERT_EQ(Plugin().getPicture(reinterpret_cast<LPCSTR>(data.data()), static_cast<LONG_PTR>(data.size()), 1,
                                  &info, &bits, CountProgressCall, reinterpret_cast<LONG_PTR>(&calls)),
              0);
    EXPECT_EQ(calls, 0);
    LocalFree(info);
    LocalFree(bits);
}

struct FailureCase {
    const char* what;
    std::vector<uint8_t> data;
    int expected;
};

std::vector<FailureCase> BrokenData() {
    std::vector<uint8_t> wrongSignature = ExactSixtyFourBytes();
    wrongSignature[4] = 'W';
    std::vector<uint8_t> lastRecordTooLong = ExactSixtyFourBytes();
    lastRecordTooLong.back() = 2;  // a flag byte that is not there
    std::vector<uint8_t> oneRowMore = ExactSixtyFourBytes();
    oneRowMore[51] = 5;  // a fifth length byte that is not there
    std::vector<uint8_t> sixtyThree = ExactSixtyFourBytes();
    sixtyThree.pop_back();
    return {
        {"63 bytes", sixtyThree, 8},
        {"10 bytes with no signature: the size is checked first", std::vector<uint8_t>(10, 'x'), 8},
        {"CUT_W", wrongSignature, 2},
        {"2049 pixels wide", PaddedTo(CutData(2049, 1, {1}), 64), 2},
        {"the last record claims one byte more than the data holds", lastRecordTooLong, 3},
        {"the data ends before a length byte still needed", oneRowMore, 3},
    };
}

// Sentinels in the out handles: a failure must leave both null.
int DecodeExpectingNoBlocks(LPCSTR buffer, LONG_PTR length, unsigned flags) {
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1111);
    HLOCAL bits = reinterpret_cast<HLOCAL>(0x2222);
    const int result = Plugin().getPicture(buffer, length, flags, &info, &bits, nullptr, 0);
    if (result == 0) {
        LocalFree(info);
        LocalFree(bits);
    } else {
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    return result;
}

TEST(GetPicture, RefusesBrokenDataFromMemoryAndFile) {
    for (const FailureCase& c : BrokenData()) {
        SCOPED_TRACE(c.what);
        const std::string path = TestFilePath("broken.cut");
        WriteTestFile(path, AfterFiller(100, c.data));
        EXPECT_EQ(DecodeExpectingNoBlocks(reinterpret_cast<LPCSTR>(c.data.data()),
                                          static_cast<LONG_PTR>(c.data.size()), 1),
                  c.expected)
            << "memory input";
        EXPECT_EQ(DecodeExpectingNoBlocks(path.c_str(), 100, 0), c.expected) << "file input at offset 100";
    }
}

TEST(GetPicture, MemoryInputOfNoData) {
    EXPECT_EQ(DecodeExpectingNoBlocks(nullptr, 0, 1), 8);
    const std::vector<uint8_t> data = ExactSixtyFourBytes();
    EXPECT_EQ(DecodeExpectingNoBlocks(reinterpret_cast<LPCSTR>(data.data()), -1, 1), 8);
}

TEST(GetPicture, FileFailures) {
    const std::string empty = TestFilePath("empty.cut");
    WriteTestFile(empty, {});
    const std::string picture = TestFilePath("sixty-four.cut");
    WriteTestFile(picture, ExactSixtyFourBytes());
    const std::string missing = TestFilePath("missing.cut");

    const struct {
        const char* what;
        const std::string& path;
        LONG_PTR offset;
        int expected;
    } cases[] = {
        {"a missing file", missing, 0, 5},
        {"an empty file", empty, 0, 5},
        {"63 bytes after the offset", picture, 1, 8},
        {"an offset at the end of the file", picture, 64, 8},
        {"an offset past the end of the file", picture, 65, 8},
        {"a negative offset", picture, -1, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeExpectingNoBlocks(c.path.c_str(), c.offset, 0), c.expected) << c.what;
    }
    // 64-bit hosts pass offsets above 2^32: their tests belong beside the
    // wide-name exports' tests.
}

TEST(GetPicture, FileHeldOpenForWritingCannotBeViewed) {
    const std::string path = TestFilePath("held.cut");
    WriteTestFile(path, ExactSixtyFourBytes());
    const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DecodeExpectingNoBlocks(path.c_str(), 0, 0), 5);
    CloseHandle(writer);
    EXPECT_EQ(DecodeExpectingNoBlocks(path.c_str(), 0, 0), 0) << "once the writer has closed it";
}

}  // namespace
