// Pictures deep inside big files, through the real DLL: only the window a
// picture can occupy is viewed, so the 32-bit plug-in opens a picture just
// below 2 GiB in a file bigger than its whole address space can view, and
// the 64-bit one a picture past 4 GiB. The files are sparse.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/cut_fixtures.h"
#include "tests/windows/plugin_under_test.h"
#include "tests/windows/test_files.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// A file of `size` bytes, holes but for `data` at `offset`.
void WriteSparse(const std::string& path, uint64_t size, uint64_t offset, const std::vector<uint8_t>& data) {
    WriteTestFile(path, {});  // made, and removed at the end
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    at.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
}

TEST(BigFiles, APictureDeepInsideABigFileOpens) {
    std::mt19937 random(99);
    const TestPicture picture = RandomPicture(random, 333, 77, 0.3);
    const std::vector<uint8_t> data = EncodeForTest(picture);
    struct Case {
        const char* what;
        uint64_t fileSize;
        uint64_t offset;
    };
    std::vector<Case> cases = {
        // The largest offset a 32-bit host can pass, in a file larger than a 32-bit process can view.
        {"just below 2 GiB in a 3 GiB file", 3 * kGiB, 2 * kGiB - 4096 - 1},
        {"ending the file, just below 2 GiB", 2 * kGiB - 4096 - 1 + data.size(), 2 * kGiB - 4096 - 1},
        {"at offset 0 of a 3 GiB file", 3 * kGiB, 0},
    };
    if (sizeof(LONG_PTR) == 8) cases.push_back({"past 4 GiB in a 5 GiB file", 5 * kGiB, 4 * kGiB + 12345});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TestFilePath("big.bin");
        WriteSparse(path, c.fileSize, c.offset, data);
        const DecodedPicture decoded = DecodeFromFile(path, static_cast<LONG_PTR>(c.offset));
        ASSERT_EQ(decoded.result, 0);
        EXPECT_EQ(decoded.bits, ExpectedBits(picture));
        PictureInfo header;
        ASSERT_EQ(Plugin().getPictureInfo(path.c_str(), static_cast<LONG_PTR>(c.offset), 0, &header), 0);
        EXPECT_EQ(header.width, 333u);
        EXPECT_EQ(header.height, 77u);
        DeleteFileA(path.c_str());
    }
}

}  // namespace
