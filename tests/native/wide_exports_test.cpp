// The wide-name exports: UTF-16 file names outside any ANSI code page, and the
// same answers as their ANSI twins.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "picture/result_code.h"
#include "protocol/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

// A folder and a file whose names hold Japanese and Cyrillic characters.
class WideNameTest : public ::testing::Test {
protected:
    // The file is created through its UTF-8 name, while the tests open it through the UTF-16 form
    // of the same name. The folder has to exist before the file is written into it.
    void SetUp() override {
        ASSERT_EQ(mkdir(root_.PathOf("\xe5\x86\x99\xe7\x9c\x9f").c_str(), 0755), 0);  // 写真
        // 40 pixels are 5 bytes a row, so the 15 bytes are three rows, with bits set at both ends
        // of the first and at the very end of the last.
        picture_ = TestPicture{40, 3, {0xF0, 0, 0, 0, 0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x81}};
        root_.Write("\xe5\x86\x99\xe7\x9c\x9f/\xd0\xba\xd0\xbe\xd1\x82.cut", EncodeForTest(picture_));  // кот.cut
        const std::string& root = root_.path();
        // Each char of the root becomes one UTF-16 unit without any decoding, which is right only
        // while the temporary folder's own path is ASCII.
        utf16Path_ = std::u16string(root.begin(), root.end()) + u"/写真/кот.cut";  // what the host passes
    }
    // Runs after each test of the fixture, so a test must free both blocks of a successful call,
    // or it fails here.
    void TearDown() override {
        const StandinLive live = StandinLiveResources();
        EXPECT_EQ(live.blocks + live.files + live.mappings + live.views, 0);
    }
    // The pointer is valid only as long as utf16Path_ is neither changed nor destroyed.
    LPCWSTR Name() const { return reinterpret_cast<LPCWSTR>(utf16Path_.c_str()); }

    TempFolder root_;
    std::u16string utf16Path_;
    TestPicture picture_;
};

TEST_F(WideNameTest, GetPictureWOpensAPathOutsideTheAnsiCodePage) {
    HLOCAL info = nullptr, bits = nullptr;
    ASSERT_EQ(GetPictureW(Name(), 0, 0, &info, &bits, nullptr, 0), kResultSuccess);
    // Has to come before LocalFree, since it reads the block behind the handle.
    EXPECT_EQ(StandinBlockBytes(bits), ExpectedBits(picture_));
    LocalFree(info);
    LocalFree(bits);
    // The extra letter names a file that was never written. Nothing is freed after this call, so a
    // block left behind by the failure would show in TearDown.
    const std::u16string missing = utf16Path_ + u"x";
    EXPECT_EQ(GetPictureW(reinterpret_cast<LPCWSTR>(missing.c_str()), 0, 0, &info, &bits, nullptr, 0),
              kResultMemoryError);
}

TEST_F(WideNameTest, GetPictureInfoWReadsTheHeaderOfThatFile) {
    PictureInfo info;
    ASSERT_EQ(GetPictureInfoW(Name(), 0, 0, &info), kResultSuccess);
    EXPECT_EQ(info.width, 40u);
    EXPECT_EQ(info.height, 3u);
    EXPECT_EQ(info.bitsPerPixel, 1);
    // The second argument is an offset into the file here, and a negative one is expected to be a
    // read error, not a bad picture.
    EXPECT_EQ(GetPictureInfoW(Name(), -1, 0, &info), kResultFileReadError);
}

// With 1 as the flag argument the first parameter is the address of the data and the second its
// length. The bytes are cast to LPCWSTR only to fit the signature and must not be read as a name.
TEST_F(WideNameTest, MemoryInputIgnoresTheNameType) {
    const std::vector<uint8_t> data = EncodeForTest(picture_);
    HLOCAL info = nullptr, bits = nullptr;
    ASSERT_EQ(GetPictureW(reinterpret_cast<LPCWSTR>(data.data()), static_cast<LONG_PTR>(data.size()), 1,
                          &info, &bits, nullptr, 0),
              kResultSuccess);
    LocalFree(info);
    LocalFree(bits);
    PictureInfo header;
    EXPECT_EQ(GetPictureInfoW(reinterpret_cast<LPCWSTR>(data.data()), 64, 1, &header), kResultSuccess);
}

TEST(IsSupportedW, FoldsOnlyAsciiLettersOfTheExtension) {
    // The head carries the signature, so in the table below the name alone makes the difference
    // between 1 and 0.
    std::vector<uint8_t> head(2048, 0);
    std::memcpy(head.data(), "CUT_V", 5);
    struct Case { const char16_t* name; int result; };
    // The expected answers accept .cut with more letters behind it, and also in the folder part of
    // a path, so this is not a test for the end of the name.
    const Case cases[] = {
        {u"写真\\кот.CUT", 1}, {u"кот.cUt", 1}, {u"кот.cutx", 1}, {u"кот.cu", 0},
        {u"кот", 0},           {u"a.cut\\кот", 1}, {u"кот.ｃｕｔ", 0},  // full-width letters do not fold
        {u"кот.\u0130ut", 0},  // nor does a dotted capital I
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSupportedW(reinterpret_cast<LPCWSTR>(c.name), head.data()), c.result);
    // A matching extension is not enough: with the bare value 0xFFFF in place of a data pointer
    // the answer is 0.
    EXPECT_EQ(IsSupportedW(reinterpret_cast<LPCWSTR>(u"pic.cut"), reinterpret_cast<const void*>(uintptr_t{0xFFFF})), 0);
    EXPECT_EQ(IsSupportedW(nullptr, head.data()), 1) << "without a name the signature decides";
}

}  // namespace

namespace {

// Offsets are pointer-sized: in a 64-bit process an offset above 4 GiB must
// not be cut to its low 32 bits, which here would land on a valid picture.
TEST(PointerSizedOffsets, AreCarriedWhole) {
    // Leaves before the shift by 32 below, which a 32-bit LONG_PTR could not hold.
    if (sizeof(LONG_PTR) < 8) GTEST_SKIP() << "32-bit offsets";
    TempFolder folder;
    const std::string path = folder.Write("pic.cut", PaddedTo(CutData(16, 2, {0x01, 0x01}), 64));

    // The low 32 bits of this value are 0, which is exactly where the picture in the file starts.
    const LONG_PTR aboveFourGiB = static_cast<LONG_PTR>(1) << 32;
    HLOCAL info = nullptr, bits = nullptr;
    // Offset 0 has to succeed first: it proves that a shortened offset would have found a picture,
    // which gives the refusal below its meaning.
    EXPECT_EQ(GetPicture(path.c_str(), 0, 0, &info, &bits, nullptr, 0), kResultSuccess);
    LocalFree(info);
    LocalFree(bits);
    // The offset lies far past the 64 bytes of the file. The two functions report that with
    // different codes, and both are fixed here.
    EXPECT_EQ(GetPicture(path.c_str(), aboveFourGiB, 0, &info, &bits, nullptr, 0), kResultInternalError);
    PictureInfo header;
    EXPECT_EQ(GetPictureInfo(path.c_str(), aboveFourGiB, 0, &header), kResultNotCutPicture);
    EXPECT_EQ(GetPictureInfo(path.c_str(), 0, 0, &header), kResultSuccess);
}

// Memory input of more than 4 GiB: a length cut to 32 bits (here 10) would be too short.
TEST(PointerSizedOffsets, MemoryLengthsAreCarriedWhole) {
    if (sizeof(LONG_PTR) < 8) GTEST_SKIP() << "32-bit lengths";
    const size_t size = (static_cast<size_t>(1) << 32) + 10;
    // MAP_NORESERVE asks for the address range without setting swap space aside for it. Pages take
    // up memory only when touched, and untouched ones read as zero, so a length above 4 GiB costs
    // little.
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    const std::vector<uint8_t> data = PaddedTo(CutData(16, 2, {0x01, 0x01}), 64);
    // Only the first 64 bytes are filled; the picture has to be found at the start despite the
    // huge length.
    std::memcpy(memory, data.data(), data.size());
    HLOCAL info = nullptr, bits = nullptr;
    EXPECT_EQ(GetPicture(static_cast<LPCSTR>(memory), static_cast<LONG_PTR>(size), 1, &info, &bits, nullptr, 0),
              kResultSuccess);
    LocalFree(info);
    LocalFree(bits);
    PictureInfo header;
    EXPECT_EQ(GetPictureInfo(static_cast<LPCSTR>(memory), static_cast<LONG_PTR>(size), 1, &header), kResultSuccess);
    // The mapping is the input of both calls above, so it can go only after the last of them.
    munmap(memory, size);
}

}  // namespace
