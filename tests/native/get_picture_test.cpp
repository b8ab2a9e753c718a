// GetPicture over the kernel stand-in: result codes, order of checks, the DIB
// it returns, and that every path releases what it obtained.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dib/dib_layout.h"
#include "picture/result_code.h"
#include "protocol/spi_interface.h"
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
