// Pictures deep inside big files, as hosts that read uncompressed archives
// pass them: only the window a picture can occupy is read or viewed, never
// the whole file, so that a 32-bit host can open a picture past its address space.
// The files are sparse: a few GiB on paper, a few KiB on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "cutload.h"
#include "picture/input_source.h"
#include "protocol/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// A sparse file of `size` bytes with `data` written at `offset`.
std::string WriteSparse(const TempFolder& folder, const std::string& name, uint64_t size, uint64_t offset,
                        const std::vector<uint8_t>& data) {
    const std::string path = folder.PathOf(name);
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(descriptor, 0) << path;
    EXPECT_EQ(ftruncate(descriptor, static_cast<off_t>(size)), 0);
    EXPECT_EQ(pwrite(descriptor, data.data(), data.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(data.size()));
    close(descriptor);
    return path;
}

// GetPicture of the file at the offset gives the picture; the blocks are freed.
void ExpectPictureFromFile(const std::string& path, uint64_t offset, const TestPicture& picture) {
    HLOCAL info = nullptr, bits = nullptr;
    ASSERT_EQ(GetPicture(path.c_str(), static_cast<LONG_PTR>(offset), 0, &info, &bits, nullptr, 0), 0);
    EXPECT_EQ(StandinBlockBytes(bits), ExpectedBits(picture));
    LocalFree(info);
    LocalFree(bits);
}

TEST(BigFiles, APictureDeepInsideOpensThroughAWindowOfItsOwnSize) {
    TempFolder folder;
    std::mt19937 random(99);
    const TestPicture picture = RandomPicture(random, 333, 77, 0.3);
    const std::vector<uint8_t> data = EncodeForTest(picture);
    const struct {
        const char* what;
        uint64_t fileSize;
        uint64_t offset;
    } cases[] = {
        {"just below 2 GiB, the largest offset a 32-bit host passes", 3 * kGiB, 2 * kGiB - 4096 - 1},
        {"past 4 GiB", 5 * kGiB, 4 * kGiB + 12345},
        {"at the very end of the file", 3 * kGiB + 77, 3 * kGiB + 77 - data.size()},
        {"at offset 0 of a big file", 3 * kGiB, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteSparse(folder, "big.bin", c.fileSize, c.offset, data);
        StandinForgetLargestView();
        ExpectPictureFromFile(path, c.offset, picture);
        // The offset rounded down to 64 KiB, then at most the longest picture.
        EXPECT_LE(StandinLargestView(), CUTLOAD_MAX_DATA_SIZE + 65536);
        PictureInfo header;
        ASSERT_EQ(GetPictureInfo(path.c_str(), static_cast<LONG_PTR>(c.offset), 0, &header), 0);
        EXPECT_EQ(header.width, 333u);
        EXPECT_EQ(header.height, 77u);
        const StandinLive live = StandinLiveResources();
        EXPECT_EQ(live.blocks + live.files + live.mappings + live.views, 0);
    }
}

// A window of up to kReadWindowUpTo bytes is read, exactly the window and no
// more; a larger one is viewed and nothing is read. Either way the picture
// is the same.
TEST(BigFiles, SmallWindowsAreReadAndLargerOnesViewed) {
    TempFolder folder;
    std::mt19937 random(97);
    const TestPicture picture = RandomPicture(random, 100, 20, 0.3);
    const std::vector<uint8_t> data = EncodeForTest(picture);
    const struct {
        const char* what;
        uint64_t fileSize;
        uint64_t offset;
        uint64_t read;  // the bytes read; 0 when viewed
    } cases[] = {
        {"a small file", data.size(), 0, data.size()},
        {"a small file with the picture at an offset", 1000 + data.size(), 1000, data.size()},
        {"a window of exactly the read size", kReadWindowUpTo + 77, 77, kReadWindowUpTo},
        {"a window one byte larger", kReadWindowUpTo + 78, 77, 0},
        {"the last bytes of a big file", 3 * kGiB, 3 * kGiB - 5000, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteSparse(folder, "window.bin", c.fileSize, c.offset, data);
        StandinForgetLargestView();
        ExpectPictureFromFile(path, c.offset, picture);
        EXPECT_EQ(StandinLargestRead(), c.read);
        if (c.read == 0) {
            EXPECT_GE(StandinLargestView(), c.fileSize - c.offset);
        } else {
            EXPECT_EQ(StandinLargestView(), 0u);
        }
        const StandinLive live = StandinLiveResources();
        EXPECT_EQ(live.blocks + live.lockedBlocks + live.files + live.mappings + live.views, 0);
    }
}

// Records that run on past the end of the window are broken data, as they
// would be at the end of a file; the window never reaches past the file.
TEST(BigFiles, APictureCutShortByTheEndOfTheFileIsBroken) {
    TempFolder folder;
    std::mt19937 random(98);
    const std::vector<uint8_t> data = EncodeForTest(RandomPicture(random, 2048, 300, 0.5));
    const std::vector<uint8_t> head(data.begin(), data.begin() + static_cast<long>(data.size() / 2));
    const uint64_t offset = 4 * kGiB + 1;
    const std::string path = WriteSparse(folder, "cut-short.bin", offset + head.size(), offset, head);
    HLOCAL info = nullptr, bits = nullptr;
    EXPECT_EQ(GetPicture(path.c_str(), static_cast<LONG_PTR>(offset), 0, &info, &bits, nullptr, 0), 3);
    EXPECT_EQ(info, nullptr);
}

}  // namespace
