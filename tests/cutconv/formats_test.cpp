// The converter's readers and writers: PNG, PBM and BMP against the decode and
// the plug-in's DIB, and the mapping of PNG colours to bits.
#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <string>
#include <vector>

#include "picture/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/cut_fixtures.h"
#include "tools/cutconv/bmp_format.h"
#include "tools/cutconv/cut_reading.h"
#include "tools/cutconv/pbm_format.h"
#include "tools/cutconv/png_format.h"

namespace {

BitPicture Decoded(const std::vector<uint8_t>& cut) {
    BitPicture picture;
    const CutReport report = ReadCutPicture(cut.data(), cut.size(), &picture);
    EXPECT_EQ(report.result.fault, ConvertFault::kNone) << DescribeResult(report.result);
    return picture;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

const uint32_t kWidths[] = {1, 7, 8, 9, 121, 2048};

TEST(PngOutput, ReadBackThroughLibpngEqualsTheDecode) {
    std::mt19937 random(6);
    for (uint32_t width : kWidths) {
        SCOPED_TRACE("width " + std::to_string(width));
        // The random rows set bits beyond the width too: PNG gets them cleared.
        const TestPicture source = RandomPicture(random, width, 9, 0.4);
        std::vector<uint8_t> png;
        ASSERT_EQ(EncodePng(Decoded(EncodeForTest(source)), &png).fault, ConvertFault::kNone);

        const PngContent content = ReadPngForTest(png);
        EXPECT_EQ(content.width, width);
        EXPECT_EQ(content.height, 9u);
        EXPECT_EQ(content.bitDepth, 1);
        EXPECT_EQ(content.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(content.palette, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
        EXPECT_EQ(content.rows, WithoutPadBits(source).rows);
    }
}

TEST(CutInput, RefusesAPictureWithoutPixels) {
    for (const std::vector<uint8_t>& cut : {PaddedTo(CutData(0, 3, {1, 1, 1}), 64), PaddedTo(CutData(8, 0, {}), 64)}) {
        BitPicture picture;
        EXPECT_EQ(ReadCutPicture(cut.data(), cut.size(), &picture).result.fault, ConvertFault::kNoPixels);
        EXPECT_TRUE(picture.rows.empty());
    }
}

TEST(PngOutput, RefusesAPictureWithoutPixels) {
    std::vector<uint8_t> png;
    BitPicture empty;
    empty.width = 8;
    EXPECT_EQ(EncodePng(empty, &png).fault, ConvertFault::kNoPixels);
    EXPECT_TRUE(png.empty());
}

// Row bytes of a picture drawn by hand: 1 is white in CUT, black in PBM.
TEST(PbmOutput, InvertsThePixelsAndClearsTheBitsBeyondTheWidth) {
    struct Case {
        uint32_t width;
        std::vector<uint8_t> cut;
        std::string pbm;
    };
    const Case cases[] = {
        // 101 then the same row; the five bits beyond the width are set in the CUT data.
        {3, PaddedTo(CutData(3, 2, {0x03, 0x80, 0xBF, 0x01}), 64), std::string("P4\n3 2\n\x40\x40", 9)},
        // 0000 1111 1: the ninth pixel starts a second byte.
        {9, PaddedTo(CutData(9, 1, {0x04, 0xC0, 0x0F, 0xFF}), 64), std::string("P4\n9 1\n\xF0\x00", 9)},
        // All black: an all-zero record.
        {16, PaddedTo(CutData(16, 1, {0x01}), 64), std::string("P4\n16 1\n\xFF\xFF", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        std::vector<uint8_t> pbm;
        ASSERT_EQ(EncodePbm(Decoded(c.cut), &pbm).fault, ConvertFault::kNone);
        EXPECT_EQ(pbm, Bytes(c.pbm));
    }
}

TEST(PbmInput, ReadsWhatTheWriterWrote) {
    std::mt19937 random(7);
    for (uint32_t width : kWidths) {
        SCOPED_TRACE("width " + std::to_string(width));
        const TestPicture source = RandomPicture(random, width, 5, 0.5);
        std::vector<uint8_t> pbm;
        ASSERT_EQ(EncodePbm(Decoded(EncodeForTest(source)), &pbm).fault, ConvertFault::kNone);
        BitPicture read;
        ASSERT_EQ(DecodePbm(pbm.data(), pbm.size(), &read).fault, ConvertFault::kNone);
        EXPECT_EQ(read.width, width);
        EXPECT_EQ(read.rows, WithoutPadBits(source).rows);
    }
}

TEST(PbmInput, HeaderCommentsAndFaults) {
    struct Case {
        std::string pbm;
        ConvertFault fault;
    };
    const Case cases[] = {
        {"P4\n# drawn by hand\n3 # width\n2\n\x40\x40", ConvertFault::kNone},
        {"P4\n3 2\n\x40", ConvertFault::kBadPbm},  // one row of two
        {"P4\n3\n", ConvertFault::kBadPbm},
        {"P1\n3 2\n0 1 0\n0 1 0\n", ConvertFault::kBadPbm},
        {"P4\n2049 1\n", ConvertFault::kTooWide},
        {"P4\n8 65536\n", ConvertFault::kCannotEncode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pbm);
        BitPicture read;
        const ConvertResult result = DecodePbm(reinterpret_cast<const uint8_t*>(c.pbm.data()), c.pbm.size(), &read);
        EXPECT_EQ(result.fault, c.fault) << DescribeResult(result);
        if (c.fault == ConvertFault::kNone) {
            EXPECT_EQ(read.rows, (std::vector<uint8_t>{0xA0, 0xA0}));
        }
    }
}

uint32_t Little32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

TEST(BmpOutput, IsAFileHeaderAndThePluginsInfoAndBitsBlocks) {
    std::mt19937 random(8);
    for (uint32_t width : kWidths) {
        SCOPED_TRACE("width " + std::to_string(width));
        const std::vector<uint8_t> cut = EncodeForTest(RandomPicture(random, width, 6, 0.4));
        HLOCAL info = nullptr;
        HLOCAL bits = nullptr;
        ASSERT_EQ(GetPicture(reinterpret_cast<LPCSTR>(cut.data()), static_cast<LONG_PTR>(cut.size()), 1, &info,
                             &bits, nullptr, 0),
                  0);
        std::vector<uint8_t> expected = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0};
        const std::vector<uint8_t> infoBytes = StandinBlockBytes(info);
        const std::vector<uint8_t> bitsBytes = StandinBlockBytes(bits);
        LocalFree(info);
        LocalFree(bits);
        expected.insert(expected.end(), infoBytes.begin(), infoBytes.end());
        expected.insert(expected.end(), bitsBytes.begin(), bitsBytes.end());
        const uint32_t fileSize = static_cast<uint32_t>(expected.size());
        for (int i = 0; i < 4; ++i) expected[2 + i] = static_cast<uint8_t>(fileSize >> (8 * i));

        std::vector<uint8_t> bmp;
        ASSERT_EQ(EncodeBmp(Decoded(cut), &bmp).fault, ConvertFault::kNone);
        EXPECT_EQ(bmp, expected);
        EXPECT_EQ(Little32(&bmp[2]), bmp.size());
    }
}

// The two colours of a PNG, whatever its type, become black (0) and white (1).
TEST(PngInput, MapsTwoColoursByBrightness) {
    struct Case {
        const char* what;
        PngToWrite png;
        std::vector<uint8_t> bits;  // the CUT rows expected, 5 pixels wide
    };
    const Case cases[] = {
        {"1-bit grey", {5, 2, 1, PNG_COLOR_TYPE_GRAY, {}, false, {0xA8, 0x50}}, {0xA8, 0x50}},
        {"1-bit grey, interlaced", {5, 2, 1, PNG_COLOR_TYPE_GRAY, {}, true, {0xA8, 0x50}}, {0xA8, 0x50}},
        {"palette white, black", {5, 2, 1, PNG_COLOR_TYPE_PALETTE, {0xFFFFFF, 0x000000}, false, {0xA8, 0x50}},
         {0x50, 0xA8}},
        {"8-bit grey 0 and 255", {5, 1, 8, PNG_COLOR_TYPE_GRAY, {}, false, {0, 255, 255, 0, 255}}, {0x68}},
        {"RGB dark red and yellow",
         {2, 1, 8, PNG_COLOR_TYPE_RGB, {}, false, {0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00}},
         {0x80}},
        {"white only", {5, 1, 8, PNG_COLOR_TYPE_GRAY, {}, false, {200, 200, 200, 200, 200}}, {0xF8}},
        {"black only", {5, 1, 8, PNG_COLOR_TYPE_GRAY, {}, false, {50, 50, 50, 50, 50}}, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> png = WritePngForTest(c.png);
        BitPicture read;
        const ConvertResult result = DecodePng(png.data(), png.size(), &read);
        ASSERT_EQ(result.fault, ConvertFault::kNone) << DescribeResult(result);
        EXPECT_EQ(read.width, c.png.width);
        EXPECT_EQ(read.rows, c.bits);
    }
}

TEST(PngInput, RefusesWhatNoCutPictureHolds) {
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
        ConvertFault fault;
        const char* says;
    };
    const Case cases[] = {
        {"three greys", WritePngForTest({3, 2, 8, PNG_COLOR_TYPE_GRAY, {}, false, {0, 255, 0, 0, 255, 128}}),
         ConvertFault::kTooManyColours, "a third colour at x 2, y 1 besides #000000 and #FFFFFF"},
        {"2049 wide", WritePngForTest({2049, 1, 1, PNG_COLOR_TYPE_GRAY, {}, false, std::vector<uint8_t>(257)}),
         ConvertFault::kTooWide, "2049 pixels wide"},
        {"cut short", std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0},
         ConvertFault::kBadPng, "libpng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitPicture read;
        const ConvertResult result = DecodePng(c.png.data(), c.png.size(), &read);
        EXPECT_EQ(result.fault, c.fault);
        EXPECT_NE(result.detail.find(c.says), std::string::npos) << result.detail;
    }
}

}  // namespace
