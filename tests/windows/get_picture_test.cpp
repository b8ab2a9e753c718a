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
    // Each record starts with its own length in bytes, then mask bits that say which row bytes
    // follow, and those bytes are XORed into the row above. So 4, C0, 0F, 10 turns FF 01 into F0
    // 11, and a lone 1 changes nothing. The 12 record bytes start at byte 52, right after the
    // header, and leave no slack behind them.
    return CutData(16, 4, {4, 0xC0, 0xFF, 0x01, 4, 0xC0, 0x0F, 0x10, 3, 0x80, 0xF0, 1});
}

// Copies the header out instead of casting the byte vector's storage. The info block must hold at
// least 40 bytes, which ExpectInfoBlock asserts before it calls this.
BITMAPINFOHEADER InfoHeader(const DecodedPicture& decoded) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, decoded.info.data(), sizeof header);
    return header;
}

// The 48 bytes are the 40-byte header and two palette entries of four bytes. A failed ASSERT here
// leaves only this helper, so the calling test goes on to its next check.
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
    // Palette entries are stored blue, green, red, reserved, which is why the fourth byte of white
    // is 0 and not 255.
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
    // The filler moves the signature to byte 777, the offset passed to DecodeFromFile below, so a
    // decode that ignored the offset would read filler.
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

// The expected bits list the bottom row first, with every row padded to four bytes. In the third
// case the rows FF 01, F0 11, 00 11, 00 11 therefore appear in reverse order, and the image size
// checked is 4 rows x 4 = 16 bytes.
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
    // The widths sit around byte and stride boundaries: 7, 8 and 9 pixels take 1, 1 and 2 row
    // bytes, while 32 and 33 pixels take strides of 4 and 8.
    const uint32_t widths[] = {1, 7, 8, 9, 31, 32, 33, 255, 1000, 2047, 2048};
    for (const uint32_t width : widths) {
        SCOPED_TRACE("width " + std::to_string(width));
        // The height follows from the width, for example 1 + 1000 % 97 = 31 rows. The generator
        // has a fixed seed, so the order of the widths is part of what makes a failing picture
        // repeatable.
        const TestPicture picture = RandomPicture(random, width, 1 + width % 97, 0.3);
        const std::vector<uint8_t> data = EncodeForTest(picture);
        const std::string path = TestFilePath("random-" + std::to_string(width) + ".cut");
        // The width doubles as the file offset, so each picture is read from a different place in
        // its file.
        WriteTestFile(path, AfterFiller(width, data));

        const DecodedPicture fromMemory = DecodeFromMemory(data);
        ASSERT_EQ(fromMemory.result, 0);
        EXPECT_EQ(fromMemory.bits, ExpectedBits(picture));
        const DecodedPicture fromFile = DecodeFromFile(path, width);
        ASSERT_EQ(fromFile.result, 0);
        EXPECT_EQ(fromFile.info, fromMemory.info);
        EXPECT_EQ(fromFile.bits, fromMemory.bits);
        // Decoding the same data again would expose state that the earlier calls left behind in
        // the DLL.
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
    // Only flags & 7 matters: 0xFFFFFFF9 & 7 is 1 and means memory, while 8 & 7 and 0xFFFFFFF8 & 7
    // are 0 and mean a file, whatever the higher bits hold.
    const FlagsCase cases[] = {{1, true}, {2, true}, {4, true}, {7, true}, {0xFFFFFFF9u, true},
                               {0, false}, {8, false}, {0xFFFFFFF8u, false}};
    for (const FlagsCase& c : cases) {
        const LPCSTR buffer = c.memory ? reinterpret_cast<LPCSTR>(data.data()) : path.c_str();
        // The second argument changes meaning with the input: the byte count for memory, the
        // offset of the picture for a file.
        const LONG_PTR length = c.memory ? static_cast<LONG_PTR>(data.size()) : 0;
        const DecodedPicture decoded = DecodePicture(buffer, length, c.flags);
        ASSERT_EQ(decoded.result, 0) << "flags " << c.flags;
        EXPECT_EQ(decoded.bits, expectedBits) << "flags " << c.flags;
    }
}

// Checks a block and then frees it, so the caller must not use the handle afterwards. The lock
// count has to be read before this function takes its own lock. A fixed block's handle equals its
// address, so a differing address shows a movable one. LocalSize may round up, hence the lower
// bound, and LocalFree returns null on success.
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
        // 40 pixels are 5 row bytes, padded to a stride of 8, for 3 rows.
        ExpectHostOwnedBlock(bits, 3 * 8, "the bits block");
    }
}

// The host's data argument carries the address of the test's counter, so a call from the DLL would
// show up there without any global state.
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

// The writer itself lets others read, so the refusal comes from the other side: an open that does
// not share writing fails while a writer exists. GetPicture reports this as 5, where
// GetPictureInfo gives 6.
TEST(GetPicture, FileHeldOpenForWritingCannotBeViewed) {
    const std::string path = TestFilePath("held.cut");
    WriteTestFile(path, ExactSixtyFourBytes());
    const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DecodeFromFile(path, 0).result, 5);
    CloseHandle(writer);
    EXPECT_EQ(DecodeFromFile(path, 0).result, 0) << "once the writer has closed it";
}

// Repeat records are copied from the previous row in blocks of 16 bytes and
// a tail: widths whose last block is partial, with every byte of it set.
TEST(GetPicture, RepeatRowsKeepEveryByteOfTheRow) {
    std::mt19937 random(17);
    // 129 and 136 pixels both take 17 row bytes, one block and a tail of 1; 1000 pixels take 125,
    // seven blocks and a tail of 13.
    for (const uint32_t width : {129u, 136u, 200u, 255u, 257u, 1000u, 2040u, 2047u, 2048u}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const size_t rowBytes = (width + 7) / 8;
        TestPicture picture = {width, 6, {}};
        std::vector<uint8_t> first(rowBytes), second(rowBytes);
        // At most 200 bytes set: one record holds no more than 222 literals.
        for (size_t i = rowBytes > 200 ? rowBytes - 200 : 0; i < rowBytes; ++i)
            first[i] = static_cast<uint8_t>(1 + random() % 255);
        // The second row differs from the first only in its last byte, where the XOR flips the
        // highest and lowest bits. A repeat that takes its tail from the wrong row is then caught.
        for (size_t i = 0; i < rowBytes; ++i) second[i] = i + 1 == rowBytes ? first[i] ^ 0x81 : first[i];
        // Each row appears three times, so rows 2, 3, 5 and 6 equal the row above them.
        for (const std::vector<uint8_t>* row : {&first, &first, &first, &second, &second, &second})
            picture.rows.insert(picture.rows.end(), row->begin(), row->end());
        const std::vector<uint8_t> data = EncodeForTest(picture);
        const DecodedPicture decoded = DecodeFromMemory(data);
        ASSERT_EQ(decoded.result, 0);
        EXPECT_EQ(decoded.bits, ExpectedBits(picture));
    }
}

// The end of the address space: the 16 MiB bits block of the largest picture
// cannot be had. All but the small regions the heap still keeps are reserved
// first, then given back.
TEST(GetPicture, ABitsBlockThatCannotBeAllocatedGivesFour) {
    if (sizeof(void*) == 8) GTEST_SKIP() << "a 64-bit address space cannot be filled (Wine itself stops working)";
    TestPicture picture = {2048, 65535, std::vector<uint8_t>(size_t{256} * 65535, 0)};
    const std::vector<uint8_t> data = EncodeForTest(picture);
    std::vector<void*> reserved;
    // The slots are allocated before the address space is filled. The loop below stops at this
    // capacity, so push_back never has to grow the vector when there is no room left.
    reserved.reserve(1 << 16);
    // Chunks shrink from 1 GiB through 256, 64, 16 and 4 MiB to 1 MiB, each size taken until it no
    // longer fits. MEM_RESERVE claims addresses without committing memory.
    for (SIZE_T chunk = SIZE_T{1} << 30; chunk >= (SIZE_T{1} << 20); chunk /= 4) {
        while (reserved.size() < reserved.capacity()) {
            void* region = VirtualAlloc(nullptr, chunk, MEM_RESERVE, PAGE_NOACCESS);
            if (region == nullptr) break;
            reserved.push_back(region);
        }
    }
    // The handles start out non-null, so finding null later proves that the failing call cleared
    // them.
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1111), bits = reinterpret_cast<HLOCAL>(0x2222);
    const int result = Plugin().getPicture(reinterpret_cast<LPCSTR>(data.data()), static_cast<LONG_PTR>(data.size()),
                                           1, &info, &bits, nullptr, 0);
    // The probe asks for the size of the bits block while the regions are still held. If it
    // succeeds, the space was not full and the result above proves nothing.
    HLOCAL probe = LocalAlloc(LMEM_MOVEABLE, size_t{256} * 65535);  // no room for it either
    // The regions go back before the first assertion, because a failure message needs memory of
    // its own.
    for (void* region : reserved) VirtualFree(region, 0, MEM_RELEASE);
    if (probe != nullptr) LocalFree(probe);
    ASSERT_EQ(probe, nullptr) << "the address space could not be filled, " << reserved.size() << " regions reserved";
    EXPECT_EQ(result, 4);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(DecodeFromMemory(data).result, 0) << "with the room given back";
}

}  // namespace
