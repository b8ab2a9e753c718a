// GetPictureInfo through the real DLL: the record it fills from memory and from
// a file at an offset, its layout as hosts see it, and its failures.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/cut_fixtures.h"
#include "tests/windows/plugin_under_test.h"
#include "tests/windows/test_files.h"

namespace {

#ifdef _WIN64
constexpr size_t kTextOffset = 24;
constexpr size_t kRecordSize = 32;
#else
constexpr size_t kTextOffset = 22;
constexpr size_t kRecordSize = 26;
#endif
static_assert(offsetof(PictureInfo, text) == kTextOffset && sizeof(PictureInfo) == kRecordSize,
              "the record hosts of this width pass");

constexpr uint8_t kUntouched = 0xCD;

// The header with width and height as bytes 48 to 51 (high byte first).
std::vector<uint8_t> HeaderWithSize(uint8_t w0, uint8_t w1, uint8_t h0, uint8_t h1) {
    std::vector<uint8_t> data = PaddedTo(CutData(0, 0, {}), 64);
    data[48] = w0;
    data[49] = w1;
    data[50] = h0;
    data[51] = h1;
    return data;
}

template <typename T>
T FieldAt(const uint8_t* record, size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// Fills a record inside a larger buffer of sentinel bytes and checks every
// field at the offset hosts read it from, and that nothing past it is written.
void ExpectFilledRecord(LPCSTR buffer, LONG_PTR length, unsigned flags, uint32_t width, uint32_t height) {
    uint8_t bytes[kRecordSize + 8];
    std::memset(bytes, kUntouched, sizeof bytes);
    ASSERT_EQ(Plugin().getPictureInfo(buffer, length, flags, reinterpret_cast<PictureInfo*>(bytes)), 0);
    EXPECT_EQ(FieldAt<int32_t>(bytes, 0), 0) << "left";
    EXPECT_EQ(FieldAt<int32_t>(bytes, 4), 0) << "top";
    EXPECT_EQ(FieldAt<uint32_t>(bytes, 8), width);
    EXPECT_EQ(FieldAt<uint32_t>(bytes, 12), height);
    EXPECT_EQ(FieldAt<uint16_t>(bytes, 16), 100) << "horizontal density";
    EXPECT_EQ(FieldAt<uint16_t>(bytes, 18), 100) << "vertical density";
    EXPECT_EQ(FieldAt<int16_t>(bytes, 20), 1) << "bits per pixel";
    EXPECT_EQ(FieldAt<HLOCAL>(bytes, kTextOffset), nullptr) << "text handle";
    for (size_t i = kRecordSize; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], kUntouched) << "byte " << i;
}

TEST(GetPictureInfo, FillsTheRecordFromMemory) {
    const struct {
        std::vector<uint8_t> data;
        uint32_t width;
        uint32_t height;
    } cases[] = {
        {HeaderWithSize(0x01, 0x00, 0x00, 0x80), 256, 128},
        {HeaderWithSize(0x08, 0x00, 0xFF, 0xFF), 2048, 65535},  // the largest picture
        {EncodeForTest({20, 3, std::vector<uint8_t>(9, 0x33)}), 20, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ExpectFilledRecord(reinterpret_cast<LPCSTR>(c.data.data()), static_cast<LONG_PTR>(c.data.size()), 1,
                           c.width, c.height);
    }
}

TEST(GetPictureInfo, ReadsTheHeaderAtTheFileOffset) {
    // Signature at byte 100, width and height at bytes 148 to 151.
    const std::string path = TestFilePath("info-offset.cut");
    std::vector<uint8_t> bytes = AfterFiller(100, HeaderWithSize(0x01, 0x00, 0x00, 0x80));
    ASSERT_EQ(bytes[148], 0x01);
    WriteTestFile(path, bytes);
    ExpectFilledRecord(path.c_str(), 100, 0, 256, 128);
    ExpectFilledRecord(path.c_str(), 100, 8, 256, 128);  // flags 8: still file input

    const std::string atStart = TestFilePath("info-start.cut");
    WriteTestFile(atStart, HeaderWithSize(0x00, 0x10, 0x00, 0x20));
    ExpectFilledRecord(atStart.c_str(), 0, 0, 16, 32);
}

// Calls GetPictureInfo on a record of sentinel bytes; the record must keep them.
int QueryExpectingRecordUntouched(LPCSTR buffer, LONG_PTR length, unsigned flags) {
    uint8_t bytes[kRecordSize];
    std::memset(bytes, kUntouched, sizeof bytes);
    const int result = Plugin().getPictureInfo(buffer, length, flags, reinterpret_cast<PictureInfo*>(bytes));
    for (size_t i = 0; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], kUntouched) << "byte " << i;
    return result;
}

// Missing files and negative offsets are in the shared table (export_cases_test.cpp).
TEST(GetPictureInfo, FilesOpenForWritingElsewhereGiveSix) {
    const std::string path = TestFilePath("info-good.cut");
    WriteTestFile(path, HeaderWithSize(0, 16, 0, 16));

    // The query opens files sharing reads only: a writer elsewhere keeps it out.
    for (const DWORD writerShares : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
        const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, writerShares, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(QueryExpectingRecordUntouched(path.c_str(), 0, 0), 6) << "writer sharing " << writerShares;
        CloseHandle(writer);
    }
    ExpectFilledRecord(path.c_str(), 0, 0, 16, 16);
}

}  // namespace
