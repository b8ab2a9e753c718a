// The converter's readers and writers: PNG, PBM and BMP against the decode and
// the plug-in's DIB, and the mapping of PNG colours to bits.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "picture/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/cut_fixtures.h"
#include "formats/bmp_format.h"
#include "program/conversion.h"
#include "formats/cut_format.h"
#include "formats/netpbm_format.h"
#include "formats/png_writer.h"
#include "formats/png_reader.h"
#include "formats/thumbnail.h"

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
        BitPicture decoded = Decoded(EncodeForTest(source));
        std::vector<uint8_t> png;
        ASSERT_EQ(EncodePng(&decoded, &png).fault, ConvertFault::kNone);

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
        EXPECT_TRUE(picture.empty());
    }
}

TEST(PngOutput, RefusesAPictureWithoutPixels) {
    std::vector<uint8_t> png;
    BitPicture empty;
    empty.Reset(8, 0);
    EXPECT_EQ(EncodePng(&empty, &png).fault, ConvertFault::kNoPixels);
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
        ASSERT_EQ(DecodeNetpbm(pbm.data(), pbm.size(), &read).fault, ConvertFault::kNone);
        EXPECT_EQ(read.width(), width);
        EXPECT_EQ(RowsOf(read), WithoutPadBits(source).rows);
    }
}

TEST(PbmInput, HeaderCommentsAndFaults) {
    struct Case {
        std::string pbm;
        ConvertFault fault;
    };
    const Case cases[] = {
        {"P4\n# drawn by hand\n3 # width\n2\n\x40\x40", ConvertFault::kNone},
        {"P4\n3 2\n\x40", ConvertFault::kBadNetpbm},  // one row of two
        {"P4\n3\n", ConvertFault::kBadNetpbm},
        {"P1\n3 2\n0 1 0\n0 1 0\n", ConvertFault::kBadNetpbm},
        {"P4\n2049 1\n", ConvertFault::kTooWide},
        {"P4\n8 65536\n", ConvertFault::kCannotEncode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pbm);
        BitPicture read;
        const ConvertResult result = DecodeNetpbm(reinterpret_cast<const uint8_t*>(c.pbm.data()), c.pbm.size(), &read);
        EXPECT_EQ(result.fault, c.fault) << DescribeResult(result);
        if (c.fault == ConvertFault::kNone) {
            EXPECT_EQ(RowsOf(read), (std::vector<uint8_t>{0xA0, 0xA0}));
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
        {"mid grey 128 only: white", {5, 1, 8, PNG_COLOR_TYPE_GRAY, {}, false, {128, 128, 128, 128, 128}}, {0xF8}},
        {"grey 127 only: black", {5, 1, 8, PNG_COLOR_TYPE_GRAY, {}, false, {127, 127, 127, 127, 127}}, {0x00}},
        // Transparent pixels are white, whatever colour they hold.
        {"black on transparent black",
         {3, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {}, false, {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}},
         {0xA0}},
        {"palette, transparent entry",
         {5, 1, 1, PNG_COLOR_TYPE_PALETTE, {0x000000, 0x000000}, false, {0xA8}, {255, 0}},
         {0xA8}},
        {"grey and alpha, half transparent dark grey",
         {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {}, false, {100, 128, 0, 255}},
         {0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> png = WritePngForTest(c.png);
        BitPicture read;
        const ConvertResult result = DecodePng(png.data(), png.size(), &read);
        ASSERT_EQ(result.fault, ConvertFault::kNone) << DescribeResult(result);
        EXPECT_EQ(read.width(), c.png.width);
        EXPECT_EQ(RowsOf(read), c.bits);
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

// A PGM row of greys 0, 64, 127, 128, 200, 255 under each rule.
TEST(ToneRules, ThresholdAndDitherMakeGreysBlackAndWhite) {
    const std::string pgm = std::string("P5\n6 1\n255\n") + std::string("\x00\x40\x7F\x80\xC8\xFF", 6);
    struct Case {
        const char* what;
        ToneOptions tone;
        uint8_t bits;
    };
    const Case cases[] = {
        {"threshold 128", {ToneRule::kThreshold, 128}, 0x1C},
        {"threshold 0: all white", {ToneRule::kThreshold, 0}, 0xFC},
        {"threshold 255: only white", {ToneRule::kThreshold, 255}, 0x04},
        {"threshold 128 is the default's one-colour line", {ToneRule::kThreshold, 127}, 0x3C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputStream input(reinterpret_cast<const uint8_t*>(pgm.data()), pgm.size());
        BitPicture read;
        ASSERT_EQ(DecodeNetpbm(&input, c.tone, &read).fault, ConvertFault::kNone);
        EXPECT_EQ(RowsOf(read), std::vector<uint8_t>{c.bits});
    }
    InputStream input(reinterpret_cast<const uint8_t*>(pgm.data()), pgm.size());
    BitPicture read;
    EXPECT_EQ(DecodeNetpbm(&input, ToneOptions(), &read).fault, ConvertFault::kTooManyColours);
}

// Ordered dithering: in every 8 x 8 block, grey g gives one white pixel per
// Bayer rank whose threshold it reaches, the same for an interlaced PNG.
TEST(ToneRules, DitherGivesTheShareOfWhiteOfTheGrey) {
    const struct {
        uint8_t grey;
        size_t whites;
    } cases[] = {{0, 0}, {2, 1}, {64, 16}, {128, 32}, {192, 48}, {255, 64}};
    for (const auto& c : cases) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::to_string(c.grey) + (interlaced ? ", interlaced" : ""));
            const std::vector<uint8_t> png =
                WritePngForTest({8, 8, 8, PNG_COLOR_TYPE_GRAY, {}, interlaced, std::vector<uint8_t>(64, c.grey)});
            InputStream input(png.data(), png.size());
            BitPicture read;
            ASSERT_EQ(DecodePng(&input, {ToneRule::kDither, 0}, &read).fault, ConvertFault::kNone);
            size_t whites = 0;
            for (uint8_t byte : RowsOf(read)) whites += static_cast<size_t>(__builtin_popcount(byte));
            EXPECT_EQ(whites, c.whites);
        }
    }
}

TEST(NetpbmInput, ReadsGreyAndColourSamples) {
    struct Case {
        const char* what;
        std::string pnm;
        ConvertFault fault;
        std::vector<uint8_t> bits;  // threshold 128
    };
    const Case cases[] = {
        {"PGM, 8-bit", std::string("P5 3 1 255\n\x10\xF0\x80", 14), ConvertFault::kNone, {0x60}},
        {"PGM, 16-bit, high byte first", std::string("P5 2 1 65535\n\xFF\x00\x7F\x00", 17), ConvertFault::kNone,
         {0x80}},
        {"PGM, maximum 1", std::string("P5 2 1 1\n\x01\x00", 11), ConvertFault::kNone, {0x80}},
        {"PPM", std::string("P6 2 1 255\n\xFF\x00\x00\x00\xFF\x00", 17), ConvertFault::kNone, {0x40}},
        {"PGM cut short", std::string("P5 3 2 255\n\x10\xF0\x80\x00", 15), ConvertFault::kBadNetpbm, {}},
        {"PGM without a maximum", "P5 3 2\n", ConvertFault::kBadNetpbm, {}},
        {"PGM with maximum 0", "P5 3 2 0\n", ConvertFault::kBadNetpbm, {}},
        {"plain PGM", "P2 1 1 255 0\n", ConvertFault::kBadNetpbm, {}},
        {"PPM too wide", "P6 2049 1 255\n", ConvertFault::kTooWide, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputStream input(reinterpret_cast<const uint8_t*>(c.pnm.data()), c.pnm.size());
        BitPicture read;
        const ConvertResult result = DecodeNetpbm(&input, {ToneRule::kThreshold, 128}, &read);
        EXPECT_EQ(result.fault, c.fault) << DescribeResult(result);
        if (c.fault == ConvertFault::kNone) {
            EXPECT_EQ(RowsOf(read), c.bits);
        }
    }
}

// A picture without pixels reaches the writers only from a PBM header; every format refuses it.
TEST(Output, RefusesAPictureWithoutPixelsInEveryFormat) {
    for (const char* pbm : {"P4 0 3\n", "P4 5 0\n"}) {
        for (PictureFormat format : {PictureFormat::kCut, PictureFormat::kPng, PictureFormat::kPbm, PictureFormat::kBmp}) {
            SCOPED_TRACE(std::string(pbm) + FormatExtension(format));
            Workspace workspace;
            InputStream input(reinterpret_cast<const uint8_t*>(pbm), std::strlen(pbm));
            ASSERT_EQ(DecodeInput(&input, ToneOptions(), &workspace).fault, ConvertFault::kNone);
            EXPECT_EQ(EncodeOutput(format, 0, &workspace).fault, ConvertFault::kNoPixels);
            EXPECT_EQ(EncodeOutput(format, 16, &workspace).fault, ConvertFault::kNoPixels);
        }
    }
}

TEST(Thumbnail, FitsTheSquareKeepingTheShape) {
    const struct {
        uint32_t width, height, limit, fitWidth, fitHeight;
    } cases[] = {
        {200, 100, 50, 50, 25}, {100, 200, 50, 25, 50}, {2048, 3, 128, 128, 1},
        {40, 30, 128, 40, 30},  {128, 128, 128, 128, 128}, {3, 2048, 1, 1, 1},
    };
    for (const auto& c : cases) {
        uint32_t width = 0, height = 0;
        FitWithin(c.width, c.height, c.limit, &width, &height);
        EXPECT_EQ(width, c.fitWidth) << c.width << " x " << c.height << " in " << c.limit;
        EXPECT_EQ(height, c.fitHeight) << c.width << " x " << c.height << " in " << c.limit;
    }
}

TEST(Thumbnail, AveragesTheCoveredPixels) {
    // 4 x 2: a white left half, then a checkered right half.
    const BitPicture picture = PictureOf({4, 2, {0xD0, 0xE0}});
    std::vector<uint8_t> grey;
    AverageToGrey(picture, 2, 1, &grey);
    EXPECT_EQ(grey, (std::vector<uint8_t>{255, 128}));
    AverageToGrey(picture, 1, 1, &grey);
    EXPECT_EQ(grey, std::vector<uint8_t>{191});
    BitPicture bits;
    GreyToBits({127, 128}, 2, 1, &bits);
    EXPECT_EQ(RowsOf(bits), std::vector<uint8_t>{0x40});
}

// 1-bit grey and palette PNGs are read packed, other PNGs (interlaced ones
// among them) pixel by pixel: both must give the same bits for every palette,
// transparency, content and rule.
TEST(PngInput, PackedRowsMeanWhatExpandedRowsMean) {
    struct Kind {
        const char* what;
        int colourType;
        std::vector<uint32_t> palette;
        std::vector<uint8_t> paletteAlpha;
        int greyTransparent;
    };
    const Kind kinds[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, {}, {}, -1},
        {"grey, 0 transparent", PNG_COLOR_TYPE_GRAY, {}, {}, 0},
        {"palette black, white", PNG_COLOR_TYPE_PALETTE, {0x000000, 0xFFFFFF}, {}, -1},
        {"palette white, black", PNG_COLOR_TYPE_PALETTE, {0xFFFFFF, 0x000000}, {}, -1},
        {"palette red, red", PNG_COLOR_TYPE_PALETTE, {0xFF0000, 0xFF0000}, {}, -1},
        {"palette of equal luminance", PNG_COLOR_TYPE_PALETTE, {0x0C007B, 0x001E00}, {}, -1},
        {"palette grey, half transparent black", PNG_COLOR_TYPE_PALETTE, {0x808080, 0x000000}, {255, 128}, -1},
    };
    std::mt19937 random(71);
    const TestPicture noise = WithoutPadBits(RandomPicture(random, 21, 9, 0.5));
    const std::vector<uint8_t> contents[] = {noise.rows, std::vector<uint8_t>(27, 0x00),
                                             WithoutPadBits({21, 9, std::vector<uint8_t>(27, 0xFF)}).rows};
    const ToneOptions rules[] = {{ToneRule::kTwoColours, 128}, {ToneRule::kThreshold, 100}, {ToneRule::kThreshold, 200}};
    for (const Kind& kind : kinds) {
        for (size_t content = 0; content < 3; ++content) {
            for (const ToneOptions& rule : rules) {
                SCOPED_TRACE(std::string(kind.what) + ", content " + std::to_string(content) + ", threshold " +
                             std::to_string(rule.threshold));
                std::vector<uint8_t> rows[2];
                for (bool interlaced : {false, true}) {
                    PngToWrite image = {21, 9, 1, kind.colourType, kind.palette, interlaced, contents[content],
                                        kind.paletteAlpha};
                    image.greyTransparent = kind.greyTransparent;
                    const std::vector<uint8_t> png = WritePngForTest(image);
                    InputStream input(png.data(), png.size());
                    BitPicture read;
                    ASSERT_EQ(DecodePng(&input, rule, &read).fault, ConvertFault::kNone);
                    rows[interlaced] = RowsOf(read);
                }
                EXPECT_EQ(rows[0], rows[1]);
            }
        }
    }
}

}  // namespace
