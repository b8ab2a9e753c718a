// GetPictureInfo, IsSupported, GetPluginInfo and GetPreview over the stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "picture/result_code.h"
#include "picture/spi_interface.h"
#include "plugin/plugin_exports.h"
#include "plugin/version.h"
#include "standin/standin_control.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

PictureInfo Untouched() {
    PictureInfo info;
    std::memset(&info, 0xA5, sizeof info);
    return info;
}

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

std::vector<uint8_t> HeaderWithSize(uint8_t w0, uint8_t w1, uint8_t h0, uint8_t h1) {
    std::vector<uint8_t> data = PaddedTo(CutData(0, 0, {}), 64);
    data[48] = w0, data[49] = w1, data[50] = h0, data[51] = h1;
    return data;
}

TEST(GetPictureInfo, MemoryInputReadsTheHeaderInPlace) {
    struct Case { std::vector<uint8_t> data; uint32_t width, height; };
    const Case cases[] = {
        {HeaderWithSize(0x01, 0x00, 0x00, 0x80), 256, 128},
        {HeaderWithSize(0x08, 0x00, 0xFF, 0xFF), 2048, 65535},  // the largest picture
    };
    for (const Case& c : cases) {
        PictureInfo info = Untouched();
        EXPECT_EQ(GetPictureInfo(reinterpret_cast<LPCSTR>(c.data.data()), 64, 1, &info), kResultSuccess);
        ExpectFilled(info, c.width, c.height);
    }
}

TEST(GetPictureInfo, RefusalsLeaveTheRecordUntouched) {
    std::vector<uint8_t> notCut = HeaderWithSize(0, 8, 0, 8);
    notCut[4] = 'v';
    const std::vector<uint8_t> good = HeaderWithSize(0, 8, 0, 8);
    const std::vector<uint8_t> tooWide = HeaderWithSize(0x08, 0x01, 0, 8);
    const std::vector<uint8_t> noWidth = HeaderWithSize(0, 0, 0, 8);
    const std::vector<uint8_t> noHeight = HeaderWithSize(0, 8, 0, 0);
    struct Case { const char* name; const std::vector<uint8_t>* data; LONG_PTR length; };
    const Case cases[] = {
        {"not a CUT picture", &notCut, 64},
        {"wider than 2048", &tooWide, 64},
        {"width 0", &noWidth, 64},
        {"height 0", &noHeight, 64},
        {"63 bytes of header", &good, 63},
        {"a negative length", &good, -5},
        {"no bytes", &good, 0},
    };
    for (const Case& c : cases) {
        PictureInfo info = Untouched();
        EXPECT_EQ(GetPictureInfo(reinterpret_cast<LPCSTR>(c.data->data()), c.length, 2, &info),
                  kResultNotCutPicture) << c.name;
        const PictureInfo untouched = Untouched();
        EXPECT_EQ(0, std::memcmp(&info, &untouched, sizeof info)) << c.name;
    }
}

TEST(GetPictureInfo, FileInputReadsSixtyFourBytesAtTheOffset) {
    TempFolder folder;
    std::vector<uint8_t> file(100, 'x');
    const std::vector<uint8_t> header = HeaderWithSize(0x01, 0x00, 0x00, 0x80);
    file.insert(file.end(), header.begin(), header.end());
    const std::string path = folder.Write("offset.cut", file);
    const std::string shortPath = folder.Write("short.cut", std::vector<uint8_t>(header.begin(), header.end() - 1));

    struct Case { const char* name; std::string path; LONG_PTR offset; int result; };
    const Case cases[] = {
        {"offset 100", path, 100, 0},
        {"offset 0 is not a CUT picture", path, 0, 2},
        {"fewer than 64 bytes after the offset", path, 101, 2},
        {"an offset past the end", path, 1000, 2},
        {"a 63-byte file", shortPath, 0, 2},
        {"a negative offset", path, -1, 6},
        {"a missing file", folder.PathOf("missing.cut"), 0, 6},
    };
    for (const Case& c : cases) {
        PictureInfo info = Untouched();
        EXPECT_EQ(GetPictureInfo(c.path.c_str(), c.offset, 0, &info), c.result) << c.name;
        if (c.result == 0) ExpectFilled(info, 256, 128);
        ExpectNothingLive();
    }
}

TEST(GetPictureInfo, FailingOpenOrReadGivesFileReadError) {
    TempFolder folder;
    const std::string path = folder.Write("good.cut", HeaderWithSize(0, 8, 0, 8));
    for (StandinService service : {StandinService::kCreateFile, StandinService::kReadFile}) {
        StandinFailCall(service, 1);
        PictureInfo info = Untouched();
        EXPECT_EQ(GetPictureInfo(path.c_str(), 0, 0, &info), kResultFileReadError);
        ExpectNothingLive();
        StandinClearFailures();
    }
}

TEST(GetPictureInfo, FileOpenForWritingElsewhereCannotBeRead) {
    TempFolder folder;
    const std::string path = folder.Write("busy.cut", HeaderWithSize(0, 8, 0, 8));
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    PictureInfo info = Untouched();
    EXPECT_EQ(GetPictureInfo(path.c_str(), 0, 0, &info), kResultFileReadError);
    CloseHandle(writer);
    EXPECT_EQ(GetPictureInfo(path.c_str(), 0, 0, &info), kResultSuccess);
}

TEST(IsSupported, NeedsTheSignatureAndACutExtension) {
    std::vector<uint8_t> head(2048, 0);  // hosts pass 2 KB, zero-filled past a short file
    std::memcpy(head.data(), "CUT_V", 5);
    std::vector<uint8_t> otherHead = head;
    otherHead[2] = 't';
    std::vector<uint8_t> zeroHead = head;
    zeroHead[4] = 0;
    struct Case { const char* name; const void* head; int result; };
    const Case cases[] = {
        {"PIC.CUT", head.data(), 1},
        {"pic.cut", head.data(), 1},
        {"pic.Cut", head.data(), 1},
        {"C:\\pictures\\pic.cut", head.data(), 1},
        {"pic.cutx", head.data(), 1},  // three characters are compared, no more
        {"pic.cu", head.data(), 0},
        {"pic.c", head.data(), 0},
        {"pic.", head.data(), 0},
        {"picture", head.data(), 0},
        {"a.cut\\picture", head.data(), 1},  // the last '.' may be in a folder's name
        {"pic.cut.bmp", head.data(), 0},
        {"pic.\xc3\xa7ut", head.data(), 0},  // only A to Z fold
        {"pic.cut", otherHead.data(), 0},
        {"pic.cut", zeroHead.data(), 0},
        {"pic.cut", reinterpret_cast<const void*>(static_cast<uintptr_t>(65535)), 0},  // a file handle
        {"pic.cut", nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSupported(c.name, c.head), c.result) << c.name;
    EXPECT_EQ(IsSupported(nullptr, head.data()), 1) << "without a name the signature decides";
    EXPECT_EQ(IsSupported(nullptr, otherHead.data()), 0);
}

TEST(GetPluginInfo, CopiesAndCutsTheFourStrings) {
    struct Case { int index; int length; const char* stored; int result; bool terminated; };
    const Case cases[] = {
        {0, 5, "00IN", 4, true},
        {0, 4, "00IN", 4, false},
        {2, 3, "*.C", 3, false},
        {2, 6, "*.CUT", 5, true},
        {3, 256, "CUT Loader Plug-in", 18, true},
        {1, 0, "", 0, false},
    };
    for (const Case& c : cases) {
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetPluginInfo(c.index, buffer, c.length), c.result) << c.index << " " << c.length;
        const size_t stored = std::strlen(c.stored);
        EXPECT_EQ(std::string(buffer, stored), c.stored);
        EXPECT_EQ(buffer[stored], c.terminated ? '\0' : '#') << c.index << " " << c.length;
    }
}

TEST(GetPluginInfo, NamesThePluginAndItsVersion) {
    char buffer[256];
    const int length = GetPluginInfo(1, buffer, sizeof buffer);
    ASSERT_GT(length, 0);
    const std::string text(buffer, static_cast<size_t>(length));
    EXPECT_NE(text.find("cutload"), std::string::npos);
    EXPECT_NE(text.find(CUTLOAD_VERSION), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
}

TEST(GetPluginInfo, IndicesOutsideTheTableGiveZeroAndTouchNothing) {
    for (int index : {4, 5, -1, -2147483647 - 1}) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetPluginInfo(index, buffer, sizeof buffer), 0) << index;
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'));
    }
}

TEST(GetPreview, IsNotImplementedForAnyArguments) {
    EXPECT_EQ(GetPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), kResultNotImplemented);
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1234), bits = reinterpret_cast<HLOCAL>(0x5678);
    const std::vector<uint8_t> data = PaddedTo(CutData(8, 1, {0x01}), 64);
    EXPECT_EQ(GetPreview(reinterpret_cast<LPCSTR>(data.data()), 64, 1, &info, &bits, nullptr, 0),
              kResultNotImplemented);
    EXPECT_EQ(info, reinterpret_cast<HLOCAL>(0x1234));
    EXPECT_EQ(bits, reinterpret_cast<HLOCAL>(0x5678));
}

}  // namespace
