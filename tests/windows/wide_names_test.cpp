// The wide-name exports with real files whose paths lie outside the ANSI code
// page: a Japanese folder name and a Cyrillic file name.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/cut_fixtures.h"
#include "tests/windows/plugin_under_test.h"

namespace {

// Gives each test a small picture, its encoded bytes and a file holding them, under a path with
// Japanese and Cyrillic letters. The tests compare what the exports return with picture_.
class WideNameFile : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        folder_ = std::wstring(temp) + L"cutload-写真-" + std::to_wstring(GetCurrentProcessId());
        // A folder left by an earlier process with the same id is accepted and used again.
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        path_ = folder_ + L"\\кошка.cut";
        // 20 pixels at one bit each need 3 bytes a row, so the 9 bytes are three rows. The low
        // four bits of each row's last byte (0x10, 0xF0, 0x50) lie past pixel 20 and are zero.
        picture_ = TestPicture{20, 3, {0x80, 0x00, 0x10, 0xFF, 0x0F, 0xF0, 0x12, 0x34, 0x50}};
        data_ = EncodeForTest(picture_);
        const HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, data_.data(), static_cast<DWORD>(data_.size()), &written, nullptr);
        CloseHandle(file);
        // WriteFile's own result is not looked at: a failed or short write shows up here as a
        // wrong count.
        ASSERT_EQ(written, data_.size());
    }
    // GoogleTest runs this even when SetUp stopped at an ASSERT, so a half-made folder is removed
    // too.
    void TearDown() override {
        DeleteFileW(path_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    LPCWSTR Name() const { return reinterpret_cast<LPCWSTR>(path_.c_str()); }

    std::wstring folder_, path_;
    TestPicture picture_;
    std::vector<uint8_t> data_;
};

TEST_F(WideNameFile, GetPictureWDecodesIt) {
    HLOCAL info = nullptr, bits = nullptr;
    ASSERT_EQ(Plugin().getPictureW(Name(), 0, 0, &info, &bits, nullptr, 0), 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(LocalLock(bits));
    // The vector takes its length from LocalSize, so a block larger or smaller than the expected
    // bits fails as well.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + LocalSize(bits)), ExpectedBits(picture_));
    LocalUnlock(bits);
    EXPECT_EQ(LocalFree(info), nullptr);
    EXPECT_EQ(LocalFree(bits), nullptr);

    const std::wstring missing = path_ + L"x";
    // Both handles still hold the values freed above, so the null checks below prove that a
    // failing call resets them.
    EXPECT_EQ(Plugin().getPictureW(missing.c_str(), 0, 0, &info, &bits, nullptr, 0), 5);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(bits, nullptr);
}

TEST_F(WideNameFile, GetPictureInfoWMeasuresIt) {
    PictureInfo header;
    // The filler makes a field that the call leaves unwritten differ from the values expected
    // below, the null `text` included.
    std::memset(&header, 0xA5, sizeof header);
    ASSERT_EQ(Plugin().getPictureInfoW(Name(), 0, 0, &header), 0);
    EXPECT_EQ(header.width, 20u);
    EXPECT_EQ(header.height, 3u);
    EXPECT_EQ(header.bitsPerPixel, 1);
    EXPECT_EQ(header.text, nullptr);
    // The name is the one that just gave 0, so the 6 comes from the negative second argument
    // alone. A missing file gives 6 here too, where getPictureW gives 5.
    EXPECT_EQ(Plugin().getPictureInfoW(Name(), -1, 0, &header), 6);
    const std::wstring missing = path_ + L"x";
    EXPECT_EQ(Plugin().getPictureInfoW(missing.c_str(), 0, 0, &header), 6);
}

TEST_F(WideNameFile, IsSupportedWTakesItsName) {
    std::vector<uint8_t> head(2048, 0);
    // Copies at most 2048 bytes; a shorter file leaves the rest of the head zero.
    std::memcpy(head.data(), data_.data(), data_.size() < head.size() ? data_.size() : head.size());
    EXPECT_EQ(Plugin().isSupportedW(Name(), head.data()), 1);
    // The head is the one accepted above, so only the name can turn the answer to 0.
    EXPECT_EQ(Plugin().isSupportedW(L"кошка.cu", head.data()), 0);
    EXPECT_EQ(Plugin().isSupportedW(L"写真\\кошка.ＣＵＴ", head.data()), 0);  // full-width letters do not fold
    // Windows maps nothing in the lowest 64 KB, so reading through this pointer would crash; the
    // call has to answer without doing so.
    EXPECT_EQ(Plugin().isSupportedW(Name(), reinterpret_cast<const void*>(uintptr_t{0xFFFF})), 0);
}

// What the ANSI exports make of the same path: where the code page cannot
// spell it, the name reaches them mangled and the file is not found.
TEST_F(WideNameFile, TheAnsiTwinNeedsANameTheCodePageSpells) {
    BOOL lostCharacters = FALSE;
    char ansi[MAX_PATH * 2];
    // The length -1 converts the terminating null too, and two bytes a character leave room for
    // double-byte code pages.
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, path_.c_str(), -1, ansi, sizeof ansi, nullptr, &lostCharacters), 0);
    HLOCAL info = nullptr, bits = nullptr;
    const int result = Plugin().getPicture(ansi, 0, 0, &info, &bits, nullptr, 0);
    // Which branch runs depends on the machine's code page; both outcomes are checked.
    EXPECT_EQ(result, lostCharacters ? 5 : 0);
    if (result == 0) {
        LocalFree(info);
        LocalFree(bits);
    }
}

TEST_F(WideNameFile, MemoryInputOfTheWideTwinsIsTheData) {
    HLOCAL info = nullptr, bits = nullptr;
    // The 1 as third argument makes the first one a pointer to the data, not a name, and the
    // second its size. The cast only satisfies the signature.
    ASSERT_EQ(Plugin().getPictureW(reinterpret_cast<LPCWSTR>(data_.data()), static_cast<LONG_PTR>(data_.size()), 1,
                                   &info, &bits, nullptr, 0),
              0);
    LocalFree(info);
    LocalFree(bits);
    PictureInfo header;
    EXPECT_EQ(Plugin().getPictureInfoW(reinterpret_cast<LPCWSTR>(data_.data()), 64, 1, &header), 0);
    EXPECT_EQ(header.width, 20u);
}

}  // namespace
