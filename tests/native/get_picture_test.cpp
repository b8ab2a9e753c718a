// GetPicture over the kernel stand-in: result codes, order of checks, the DIB
// it returns, and that every path releases what it obtained.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "picture/result_code.h"
#include "dib/dib_layout.h"
#include "picture/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

uint32_t Little32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

class GetPictureTest : public ::testing::Test {
protected:
    void SetUp() override { StandinClearFailures(); }
    void TearDown() override {
        StandinClearFailures();
        FreeResult();
        const StandinLive live = StandinLiveResources();
        EXPECT_EQ(live.blocks, 0);
        EXPECT_EQ(live.files, 0);
        EXPECT_EQ(live.mappings, 0);
        EXPECT_EQ(live.views, 0);
    }

    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        return folder_.Write(name, bytes);
    }

    int FromMemory(const std::vector<uint8_t>& data, unsigned flags = 1) {
        return GetPicture(reinterpret_cast<LPCSTR>(data.data()), static_cast<LONG_PTR>(data.size()),
                          flags, &info_, &bits_, nullptr, 0);
    }
    int FromFile(const std::string& path, LONG_PTR offset = 0, unsigned flags = 0) {
        return GetPicture(path.c_str(), offset, flags, &info_, &bits_, nullptr, 0);
    }

    // The result blocks must be unlocked; copies their bytes out.
    std::vector<uint8_t> BlockBytes(HLOCAL block) {
        EXPECT_EQ(LocalFlags(block) & LMEM_LOCKCOUNT, 0u) << "returned blocks are unlocked";
        return StandinBlockBytes(block);
    }

    void FreeResult() {
        if (info_ != nullptr) LocalFree(info_);
        if (bits_ != nullptr) LocalFree(bits_);
        info_ = bits_ = nullptr;
    }

    void ExpectNoResultBlocks() {
        EXPECT_EQ(info_, nullptr);
        EXPECT_EQ(bits_, nullptr);
        EXPECT_EQ(StandinLiveResources().blocks, 0);
    }

    HLOCAL info_ = reinterpret_cast<HLOCAL>(0x1);  // garbage the call must overwrite
    HLOCAL bits_ = reinterpret_cast<HLOCAL>(0x1);
    TempFolder folder_;
};

TEST_F(GetPictureTest, ResultCodesOfMemoryInput) {
    std::vector<uint8_t> notCut = PaddedTo(CutData(16, 2, {0x01, 0x01}), 64);
    notCut[3] = ' ';
    // 8 rows whose records end exactly at byte 64, with the data
    const std::vector<uint8_t> exactEnd =
        CutData(8, 8, {0x03, 0x80, 0x11, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x80, 0x22});
    ASSERT_EQ(exactEnd.size(), 64u);
    std::vector<uint8_t> endsBeforeLength = exactEnd;
    endsBeforeLength[51] = 9;  // one record more than the data holds
    std::vector<uint8_t> lastRecordTooLong = exactEnd;
    lastRecordTooLong[61] = 0x04;  // the last record claims one byte more than there is

    struct Case { const char* name; std::vector<uint8_t> data; int result; };
    const Case cases[] = {
        {"63 bytes", PaddedTo(CutData(8, 1, {0x01}), 63), 8},
        {"64 bytes without the signature", notCut, 2},
        {"16 x 2 of repeat records, 10 bytes unclaimed", PaddedTo(CutData(16, 2, {0x01, 0x01}), 64), 0},
        {"data that ends exactly after the last record", exactEnd, 0},
        {"data that ends before a length byte still needed", endsBeforeLength, 3},
        {"a last record one byte longer than the data", lastRecordTooLong, 3},
        {"wider than 2048", PaddedTo(CutData(2049, 1, {0x01}), 64), 2},
        {"2048 wide", PaddedTo(CutData(2048, 1, {0x01}), 64), 0},
        {"a length byte of 0", PaddedTo(CutData(8, 1, {0x00}), 64), 3},
        {"flags that call for missing literals", PaddedTo(CutData(8, 1, {0x02, 0x80}), 64), 3},
        {"a record shorter than its flag bytes", PaddedTo(CutData(72, 1, {0x02, 0x00}), 64), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromMemory(c.data), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_NE(info_, nullptr) << c.name;
            EXPECT_NE(bits_, nullptr) << c.name;
            FreeResult();
        } else {
            ExpectNoResultBlocks();
        }
    }
}

TEST_F(GetPictureTest, NegativeMemoryLengthIsTooShort) {
    const std::vector<uint8_t> data = PaddedTo(CutData(8, 1, {0x01}), 64);
    EXPECT_EQ(GetPicture(reinterpret_cast<LPCSTR>(data.data()), -1, 1, &info_, &bits_, nullptr, 0),
              kResultInternalError);
    ExpectNoResultBlocks();
}

TEST_F(GetPictureTest, InfoBlockDescribesABottomUpOneBitDib) {
    ASSERT_EQ(FromMemory(PaddedTo(CutData(16, 2, {0x01, 0x01}), 64)), kResultSuccess);
    const std::vector<uint8_t> info = BlockBytes(info_);
    ASSERT_EQ(info.size(), kDibInfoBlockSize);
    EXPECT_EQ(Little32(&info[0]), 40u);    // biSize
    EXPECT_EQ(Little32(&info[4]), 16u);    // biWidth
    EXPECT_EQ(Little32(&info[8]), 2u);     // biHeight, positive: bottom-up
    EXPECT_EQ(info[12] | info[13] << 8, 1);  // biPlanes
    EXPECT_EQ(info[14] | info[15] << 8, 1);  // biBitCount
    EXPECT_EQ(Little32(&info[16]), 0u);    // BI_RGB
    EXPECT_EQ(Little32(&info[20]), 8u);    // biSizeImage = 2 rows x stride 4
    EXPECT_EQ(Little32(&info[24]), 0u);
    EXPECT_EQ(Little32(&info[28]), 0u);
    EXPECT_EQ(Little32(&info[32]), 2u);    // biClrUsed
    EXPECT_EQ(Little32(&info[36]), 2u);    // biClrImportant
    const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    EXPECT_EQ(0, std::memcmp(&info[40], palette, 8));
    EXPECT_EQ(BlockBytes(bits_), std::vector<uint8_t>(8, 0)) << "every pixel black";
}

TEST_F(GetPictureTest, RowsLandBottomUpWithZeroPadBytes) {
    // 8 wide: one row byte and three pad bytes per DIB row; first record last in memory.
    ASSERT_EQ(FromMemory(PaddedTo(CutData(8, 2, {0x03, 0x80, 0xA5, 0x03, 0x80, 0xFF}), 64)), 0);
    const std::vector<uint8_t> expected = {0x5A, 0, 0, 0, 0xA5, 0, 0, 0};
    EXPECT_EQ(BlockBytes(bits_), expected);
}

TEST_F(GetPictureTest, RandomPicturesDecodeExactlyAndTwiceAlike) {
    std::mt19937 random(7);
    for (uint32_t width : {1u, 13u, 32u, 333u, 2048u}) {
        const TestPicture picture = RandomPicture(random, width, 50, 0.3);
        const std::vector<uint8_t> data = EncodeForTest(picture);
        ASSERT_EQ(FromMemory(data), kResultSuccess);
        const std::vector<uint8_t> first = BlockBytes(bits_);
        EXPECT_EQ(first, ExpectedBits(picture)) << width;
        FreeResult();
        ASSERT_EQ(FromMemory(data), kResultSuccess);
        EXPECT_EQ(BlockBytes(bits_), first);
        FreeResult();
    }
}

// A 0-byte bits block cannot be locked: hosts fail on it, or take a
// zero-filled truncated file for an empty picture and try no other plug-in.
TEST_F(GetPictureTest, WidthOrHeightZeroIsNotAPicture) {
    for (const std::vector<uint8_t>& data :
         {PaddedTo(CutData(0, 3, {0x05, 1, 2, 3, 4, 0x01, 0x01}), 64), PaddedTo(CutData(16, 0, {}), 64),
          std::vector<uint8_t>(PaddedTo({'C', 'U', 'T', '_', 'V'}, 2048))}) {
        EXPECT_EQ(FromMemory(data), kResultNotCutPicture);
        ExpectNoResultBlocks();
    }
}

TEST_F(GetPictureTest, LowThreeFlagBitsChooseMemoryInput) {
    const std::vector<uint8_t> data = PaddedTo(CutData(16, 2, {0x01, 0x01}), 64);
    for (unsigned flags : {1u, 2u, 4u, 7u, 0x10001u}) {
        EXPECT_EQ(FromMemory(data, flags), kResultSuccess) << flags;
        FreeResult();
    }
    // flags 8 is file input: the data is taken as a file name, which does not exist
    std::vector<uint8_t> name(data);
    name.push_back(0);
    EXPECT_EQ(FromMemory(name, 8), kResultMemoryError);
    ExpectNoResultBlocks();
}

TEST_F(GetPictureTest, FileInputReadsFromTheOffset) {
    std::mt19937 random(3);
    const TestPicture picture = RandomPicture(random, 77, 20, 0.5);
    std::vector<uint8_t> file(100, 0xCC);
    const std::vector<uint8_t> data = EncodeForTest(picture);
    file.insert(file.end(), data.begin(), data.end());
    const std::string path = WriteFile("offset.cut", file);
    ASSERT_EQ(FromFile(path, 100), kResultSuccess);
    EXPECT_EQ(BlockBytes(bits_), ExpectedBits(picture));
    FreeResult();
    EXPECT_EQ(FromFile(path, 0), kResultNotCutPicture);
    ExpectNoResultBlocks();
}

TEST_F(GetPictureTest, ResultCodesOfFileInput) {
    const std::vector<uint8_t> good = PaddedTo(CutData(16, 2, {0x01, 0x01}), 64);
    const std::string goodPath = WriteFile("good.cut", good);
    struct Case { const char* name; std::string path; LONG_PTR offset; int result; };
    const Case cases[] = {
        {"a good file", goodPath, 0, 0},
        {"a missing file", folder_.PathOf("missing.cut"), 0, 5},
        {"an empty file", WriteFile("empty.cut", {}), 0, 5},
        {"63 bytes", WriteFile("short.cut", PaddedTo(CutData(8, 1, {0x01}), 63)), 0, 8},
        {"63 bytes after the offset", WriteFile("shortoffset.cut", PaddedTo(CutData(8, 1, {0x01}), 64)), 1, 8},
        {"a short file with the wrong signature is short first", WriteFile("junk.cut", {'x', 'y'}), 0, 8},
        {"a negative offset", goodPath, -1, 8},
        {"an offset at the end", goodPath, 64, 8},
        {"an offset past the end", goodPath, 65, 8},
        {"a directory", folder_.path(), 0, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromFile(c.path, c.offset), c.result) << c.name;
        if (c.result == 0) FreeResult();
        else ExpectNoResultBlocks();
    }
}

TEST_F(GetPictureTest, InfoBlockComesBeforeEveryOtherCheck) {
    // Without an info block even a missing file or short data reports 4.
    StandinFailCall(StandinService::kLocalAlloc, 1);
    EXPECT_EQ(FromFile(folder_.PathOf("missing.cut")), kResultOutOfMemory);
    ExpectNoResultBlocks();
    StandinFailCall(StandinService::kLocalAlloc, 1);
    EXPECT_EQ(FromMemory({1, 2, 3}), kResultOutOfMemory);
    ExpectNoResultBlocks();
    // The bits block is allocated only after the signature has passed.
    StandinFailCall(StandinService::kLocalAlloc, 2);
    EXPECT_EQ(FromMemory(PaddedTo({'n', 'o', 'p', 'e'}, 64)), kResultNotCutPicture);
    StandinClearFailures();
    ExpectNoResultBlocks();
}

}  // namespace
