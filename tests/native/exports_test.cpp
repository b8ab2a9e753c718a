// GetPictureInfo, IsSupported, GetPluginInfo and GetPreview over the stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "picture/result_code.h"
#include "plugin/version.h"
#include "protocol/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

PictureInfo Untouched() {
    PictureInfo info;
    std::memset(&info, 0xA5, sizeof info);
    return info;
}

// Callers pass a record that began as 0xA5 bytes, so the zeros and the null text must have been
// written too, not merely left alone.
void ExpectFilled(const PictureInfo& info, uint32_t width, uint32_t height) {
    EXPECT_EQ(info.left, 0);
    EXPECT_EQ(info.top, 0);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(info.horizontalDensity, 100);
    EXPECT_EQ(info.verticalDensity, 100);
    EXPECT_EQ(info.bitsPerPixel, 1);
    EXPECT_EQ(info.text, nullptr);
}

void ExpectNothingLive() {
    const StandinLive live = StandinLiveResources();
    EXPECT_EQ(live.blocks + live.files + live.mappings + live.views, 0);
}

// Takes the size bytes in file order, high byte first: 0x01, 0x00 is 256. No records are supplied,
// so the result suits queries of the header and not a decode.
std::vector<uint8_t> HeaderWithSize(uint8_t w0, uint8_t w1, uint8_t h0, uint8_t h1) {
    std::vector<uint8_t> data = PaddedTo(CutData(0, 0, {}), 64);
    data[48] = w0, data[49] = w1, data[50] = h0, data[51] = h1;
    return data;
}

TEST(GetPictureInfo, MemoryInputReadsTheHeaderInPlace) {
    struct Case { std::vector<uint8_t> data; uint32_t width, height; };
    // In the first case the byte order matters: read low byte first, it would be 1 by 32768.
    const Case cases[] = {
        {HeaderWithSize(0x01, 0x00, 0x00, 0x80), 256, 128},
        {HeaderWithSize(0x08, 0x00, 0xFF, 0xFF), 2048, 65535},  // the largest picture
    };
    for (const Case& c : cases) {
        PictureInfo info = Untouched();
        // Flag 1 selects memory, and the second argument is then the number of bytes there; with
        // flag 0 the buffer is a path and the same argument an offset into the file.
        EXPECT_EQ(GetPictureInfo(reinterpret_cast<LPCSTR>(c.data.data()), 64, 1, &info), kResultSuccess);
        ExpectFilled(info, c.width, c.height);
    }
}

// The result codes of file input are in the shared table (export_cases_test.cpp).
TEST(GetPictureInfo, FileInputFillsTheRecordFromTheHeaderAtTheOffset) {
    TempFolder folder;
    // A read that ignored the offset would meet these bytes and find no signature.
    std::vector<uint8_t> file(100, 'x');
    const std::vector<uint8_t> header = HeaderWithSize(0x01, 0x00, 0x00, 0x80);
    file.insert(file.end(), header.begin(), header.end());
    const std::string path = folder.Write("offset.cut", file);
    PictureInfo info = Untouched();
    EXPECT_EQ(GetPictureInfo(path.c_str(), 100, 0, &info), kResultSuccess);
    ExpectFilled(info, 256, 128);
    ExpectNothingLive();
}

TEST(GetPictureInfo, FailingOpenOrReadGivesFileReadError) {
    TempFolder folder;
    // A valid 8 x 8 header, so that only the planned failure can spoil the query.
    const std::string path = folder.Write("good.cut", HeaderWithSize(0, 8, 0, 8));
    for (StandinService service :
         {StandinService::kCreateFile, StandinService::kSetFilePointer, StandinService::kReadFile}) {
        // Fails the service's first call, which the query must reach for the test to mean
        // anything.
        StandinFailCall(service, 1);
        PictureInfo info = Untouched();
        EXPECT_EQ(GetPictureInfo(path.c_str(), 0, 0, &info), kResultFileReadError);
        ExpectNothingLive();
        // Cleared within the loop, so each round has one failing service. The checks above do not
        // leave the test on a mismatch, so this line is still reached.
        StandinClearFailures();
    }
}

TEST(GetPictureInfo, FileOpenForWritingElsewhereCannotBeRead) {
    TempFolder folder;
    const std::string path = folder.Write("busy.cut", HeaderWithSize(0, 8, 0, 8));
    // This handle allows other readers, so the refusal comes from the other side: on Windows an
    // open fails if its own sharing mode does not admit the write access already held.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    PictureInfo info = Untouched();
    EXPECT_EQ(GetPictureInfo(path.c_str(), 0, 0, &info), kResultFileReadError);
    CloseHandle(writer);
    // The same call succeeds once the writer is closed, which shows that the open handle was the
    // only obstacle.
    EXPECT_EQ(GetPictureInfo(path.c_str(), 0, 0, &info), kResultSuccess);
}

// A host's null pointer gives 8 and nothing is touched: no file is opened,
// no block allocated, no out handle written.
TEST(NullPointers, GiveEightAndTouchNothing) {
    const std::vector<uint8_t> data = PaddedTo(CutData(8, 1, {0x01}), 64);
    const LPCSTR memory = reinterpret_cast<LPCSTR>(data.data());
    TempFolder folder;
    // A good picture, so that a call that overlooked its null pointer would have something to open
    // and decode.
    const std::string path = folder.Write("good.cut", data);
    const std::u16string widePath(path.begin(), path.end());
    const LPCWSTR wide = reinterpret_cast<LPCWSTR>(widePath.c_str());
    HLOCAL sentinel = reinterpret_cast<HLOCAL>(0x1234);
    // Serves as the valid one of the two out pointers in all four decoding calls, so one
    // comparison after them covers every one.
    HLOCAL handle = sentinel;
    // The calls run while the table is being built, in the order listed; the loop below only
    // compares their results.
    const struct {
        const char* what;
        int result;
    } calls[] = {
        {"GetPicture without info out", GetPicture(memory, 64, 1, nullptr, &handle, nullptr, 0)},
        {"GetPicture without bits out", GetPicture(memory, 64, 1, &handle, nullptr, nullptr, 0)},
        {"GetPicture from a file without info out", GetPicture(path.c_str(), 0, 0, nullptr, &handle, nullptr, 0)},
        {"GetPictureW without bits out", GetPictureW(wide, 0, 0, &handle, nullptr, nullptr, 0)},
        {"GetPictureInfo without a record", GetPictureInfo(memory, 64, 1, nullptr)},
        {"GetPictureInfo from a file without a record", GetPictureInfo(path.c_str(), 0, 0, nullptr)},
        {"GetPictureInfoW without a record", GetPictureInfoW(wide, 0, 0, nullptr)},
    };
    for (const auto& call : calls) EXPECT_EQ(call.result, kResultInternalError) << call.what;
    EXPECT_EQ(handle, sentinel) << "an out handle was written";
    ExpectNothingLive();
}

TEST(GetPluginInfo, NamesThePluginAndItsVersion) {
    char buffer[256];
    const int length = GetPluginInfo(1, buffer, sizeof buffer);
    // Has to stop the test: a negative length cast to size_t would become a huge one on the next
    // line.
    ASSERT_GT(length, 0);
    const std::string text(buffer, static_cast<size_t>(length));
    EXPECT_NE(text.find("cutload"), std::string::npos);
    EXPECT_NE(text.find(CUTLOAD_VERSION), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
}

TEST(GetPreview, IsNotImplementedForAnyArguments) {
    EXPECT_EQ(GetPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), kResultNotImplemented);
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1234), bits = reinterpret_cast<HLOCAL>(0x5678);
    // A valid picture with usable out pointers, so the refusal cannot be put down to bad input;
    // both handles must keep their values.
    const std::vector<uint8_t> data = PaddedTo(CutData(8, 1, {0x01}), 64);
    EXPECT_EQ(GetPreview(reinterpret_cast<LPCSTR>(data.data()), 64, 1, &info, &bits, nullptr, 0),
              kResultNotImplemented);
    EXPECT_EQ(info, reinterpret_cast<HLOCAL>(0x1234));
    EXPECT_EQ(bits, reinterpret_cast<HLOCAL>(0x5678));
}

}  // namespace
