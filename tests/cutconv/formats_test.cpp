// The converter's readers and writers: PNG, PBM and BMP against the decode and
// the plug-in's DIB, and the mapping of PNG colours to bits.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "protocol/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_average.h"
#include "tools/cutconv/formats/bmp_format.h"
#include "tools/cutconv/program/conversion.h"
#include "tools/cutconv/formats/cut_format.h"
#include "tools/cutconv/formats/netpbm_format.h"
#include "tools/cutconv/formats/png_writer.h"
#include "tools/cutconv/formats/png_reader.h"
#include "tools/cutconv/formats/thumbnail.h"

namespace {

// Stops at an EXPECT, because a function that returns a value cannot use ASSERT: after a failed
// read the test is marked failed but goes on with whatever the picture holds. The failure text is
// the converter's own description of the result.
BitPicture Decoded(const std::vector<uint8_t>& cut) {
    BitPicture picture;
    const CutReport report = ReadCutPicture(cut.data(), cut.size(), &picture);
    EXPECT_EQ(report.result.fault, ConvertFault::kNone) << DescribeResult(report.result);
    return picture;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A string literal with the zero bytes in it.
template <size_t N>
std::string Raw(const char (&text)[N]) {
    // N counts the literal's closing zero, so N - 1 leaves it out. Building the string from the
    // bare pointer would end it at the first zero byte, which the PAM samples contain.
    return std::string(text, N - 1);
}

// Widths around the byte borders: 7, 8 and 9 end just before, on and just after one, 121 is 15
// bytes and one bit, and 2048 is the widest accepted, as the tests below expect 2049 to be
// refused.
const uint32_t kWidths[] = {1, 7, 8, 9, 121, 2048};

// The generator has a fixed seed, so a failing width fails again with the same picture.
TEST(PngOutput, ReadBackThroughLibpngEqualsTheDecode) {
    std::mt19937 random(6);
    for (uint32_t width : kWidths) {
        SCOPED_TRACE("width " + std::to_string(width));
        // The random rows set bits beyond the width too: PNG gets them cleared.
        const TestPicture source = RandomPicture(random, width, 9, 0.4);
        BitPicture decoded = Decoded(EncodeForTest(source));
        std::vector<uint8_t> png;
        // ASSERT, not EXPECT: without an encoded PNG the read below would have nothing to compare.
        ASSERT_EQ(EncodePng(&decoded, &png).fault, ConvertFault::kNone);

        const PngContent content = ReadPngForTest(png);
        EXPECT_EQ(content.width, width);
        EXPECT_EQ(content.height, 9u);
        EXPECT_EQ(content.bitDepth, 1);
        EXPECT_EQ(content.colourType, PNG_COLOR_TYPE_PALETTE);
        // Entry 0 is black and entry 1 white, the sense the CUT bits have, so the packed rows can
        // be compared with the source without inverting them.
        EXPECT_EQ(content.palette, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
        EXPECT_EQ(content.rows, WithoutPadBits(source).rows);
    }
}

TEST(CutInput, RefusesAPictureWithoutPixels) {
    // Both ways to have no pixels: three rows of width 0, and a width of 8 without a row. The
    // reader must report kNoPixels and leave the picture empty, not hand on a size with nothing
    // behind it.
    for (const std::vector<uint8_t>& cut : {PaddedTo(CutData(0, 3, {1, 1, 1}), 64), PaddedTo(CutData(8, 0, {}), 64)}) {
        BitPicture picture;
        EXPECT_EQ(ReadCutPicture(cut.data(), cut.size(), &picture).result.fault, ConvertFault::kNoPixels);
        EXPECT_TRUE(picture.empty());
    }
}

TEST(PngOutput, RefusesAPictureWithoutPixels) {
    std::vector<uint8_t> png;
    BitPicture empty;
    // The CUT reader refuses such a size, so the test sets it directly to reach the writer's own
    // check. The refused call must also leave the output without a single byte.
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
    // The first record gives the row 0xBF: pixels 101, then five set bits beyond the width.
    // Inverted and cleared this is 010 and zeros, 0x40. The lone 0x01 after it repeats the row
    // above; as the first record, in the last case, it gives a black row. The PBM strings carry
    // explicit lengths because a zero byte in the row data would otherwise end them, as in the
    // second case.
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

// The writer inverts the pixels and the reader inverts them back, so the rows must match the
// source again. The bits beyond the width are cleared in the expectation, since PBM output does
// not keep them.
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
    // The cases without a fault all hold the same picture, 101 in both rows. PBM has 1 for black,
    // so there it is written 010 or 0x40, while the black and white PAM has 1 for white and is
    // written 1 0 1. The two oversized P4 headers have no row data: their faults must come from
    // the header, before the missing rows are noticed. A height of 65536 is one more than 16 bits
    // hold.
    const Case cases[] = {
        {"P4\n# drawn by hand\n3 # width\n2\n\x40\x40", ConvertFault::kNone},
        {"P4\n3 2\n\x40", ConvertFault::kBadNetpbm},  // one row of two
        {"P4\n3\n", ConvertFault::kBadNetpbm},
        {"P1\n3 2\n0 1 0\n0 1 0\n", ConvertFault::kNone},
        {"P1 3 2 010 # plain PBM's digits need no space between them\n010", ConvertFault::kNone},
        {"P1\n3 2\n0 1 0\n0 1\n", ConvertFault::kBadNetpbm},
        {"P1\n3 2\n0 2 0\n0 1 0\n", ConvertFault::kBadNetpbm},
        {Raw("P7\nWIDTH 3\nHEIGHT 2\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\1\0\1\1\0\1"),
         ConvertFault::kNone},
        // A width past 32 bits must not wrap around (to 8 here, which the one row byte would fill).
        {Raw("P4\n4294967304 1\n\xFF"), ConvertFault::kBadNetpbm},
        {"P4\n2049 1\n", ConvertFault::kTooWide},
        {"P4\n8 65536\n", ConvertFault::kCannotEncode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pbm);
        BitPicture read;
        const ConvertResult result = DecodeNetpbm(reinterpret_cast<const uint8_t*>(c.pbm.data()), c.pbm.size(), &read);
        EXPECT_EQ(result.fault, c.fault) << DescribeResult(result);
        // The rows are compared only after a successful read; what a refused read leaves in the
        // picture is not part of this test.
        if (c.fault == ConvertFault::kNone) {
            // 101 and five clear bits make 1010 0000, which is 0xA0, for each of the two rows.
            EXPECT_EQ(RowsOf(read), (std::vector<uint8_t>{0xA0, 0xA0}));
        }
    }
}

// Needs four readable bytes at the pointer. The top byte is widened to unsigned before its shift,
// because a value of 128 or more moved up by 24 would not fit a signed int.
uint32_t Little32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// The plug-in's two memory blocks are the reference: put behind a 14-byte file header they must
// equal the converter's BMP byte for byte, for the same CUT data.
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
        // The size at offset 2 stays zero until the blocks are appended and the total is known.
        // The pixel offset, at 10, is 62: 14 bytes of file header, 40 of info header and two
        // palette entries of 4 bytes.
        std::vector<uint8_t> expected = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0};
        // The bytes are copied out of both blocks before LocalFree; the handles belong to the
        // caller and must not be read afterwards.
        const std::vector<uint8_t> infoBytes = StandinBlockBytes(info);
        const std::vector<uint8_t> bitsBytes = StandinBlockBytes(bits);
        LocalFree(info);
        LocalFree(bits);
        expected.insert(expected.end(), infoBytes.begin(), infoBytes.end());
        expected.insert(expected.end(), bitsBytes.begin(), bitsBytes.end());
        const uint32_t fileSize = static_cast<uint32_t>(expected.size());
        // Fills in the size with the lowest byte first. A width of 8 with 6 rows, each padded to 4
        // bytes, makes 62 + 24 = 86 bytes, stored as 0x56, 0, 0, 0.
        for (int i = 0; i < 4; ++i) expected[2 + i] = static_cast<uint8_t>(fileSize >> (8 * i));

        std::vector<uint8_t> bmp;
        ASSERT_EQ(EncodeBmp(Decoded(cut), &bmp).fault, ConvertFault::kNone);
        EXPECT_EQ(bmp, expected);
        // Checks the size field against the file itself too, so that the check does not rest on
        // the expected bytes alone.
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
    // With two colours the brighter one becomes 1, wherever it stands in the palette: white at
    // index 0 turns 0xA8 into 0x50. With one colour there is nothing to compare, and mid grey
    // decides, 128 being white and 127 black. The half transparent grey 100 over white is about
    // 177, brighter than the opaque black beside it. Cases that leave out the last fields of
    // PngToWrite get no transparency chunk.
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
        // A failed read ends the whole test here, since the width and rows of a refused picture
        // say nothing.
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
    // The third grey, 128, is the last sample of the second row, hence x 2, y 1 counted from 0.
    // The 2049 pixels of one bit need 257 bytes, the last of them holding a single pixel. The
    // short file ends after the eight signature bytes and three more, inside the first chunk's
    // length.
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
        // Only a part of the message is required, so its other words can change without breaking
        // the test.
        EXPECT_NE(result.detail.find(c.says), std::string::npos) << result.detail;
    }
}

// A PGM row of greys 0, 64, 127, 128, 200, 255 under each rule.
TEST(ToneRules, ThresholdAndDitherMakeGreysBlackAndWhite) {
    // The samples begin with a zero byte, so their length of 6 is given; they are joined to a
    // header that has no zero byte and needs none.
    const std::string pgm = std::string("P5\n6 1\n255\n") + std::string("\x00\x40\x7F\x80\xC8\xFF", 6);
    struct Case {
        const char* what;
        ToneOptions tone;
        uint8_t bits;
    };
    // A grey is white when it is at least the threshold. At 128 the last three of the six are
    // white: 000111 and two clear bits make 0x1C. At 127 the third joins them: 001111 makes 0x3C.
    // At 0 even black reaches the threshold, and at 255 only full white does.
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
    // The default options do not choose a threshold for the caller: six different greys are
    // refused as too many colours.
    EXPECT_EQ(DecodeNetpbm(&input, ToneOptions(), &read).fault, ConvertFault::kTooManyColours);
}

// Ordered dithering: in every 8 x 8 block, grey g gives one white pixel per
// Bayer rank whose threshold it reaches, the same for an interlaced PNG.
TEST(ToneRules, DitherGivesTheShareOfWhiteOfTheGrey) {
    // The counts are out of the 64 pixels of one block. Grey 64 is a quarter of full brightness
    // and gives 16 white pixels, 128 gives 32. The ends matter most: 0 must give none and 255 all
    // 64, while grey 2 already reaches the lowest threshold.
    const struct {
        uint8_t grey;
        size_t whites;
    } cases[] = {{0, 0}, {2, 1}, {64, 16}, {128, 32}, {192, 48}, {255, 64}};
    for (const auto& c : cases) {
        // An interlaced PNG delivers its pixels in passes, not row by row, so the dither pattern
        // must follow each pixel's place in the picture and not the order of arrival.
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::to_string(c.grey) + (interlaced ? ", interlaced" : ""));
            const std::vector<uint8_t> png =
                WritePngForTest({8, 8, 8, PNG_COLOR_TYPE_GRAY, {}, interlaced, std::vector<uint8_t>(64, c.grey)});
            InputStream input(png.data(), png.size());
            BitPicture read;
            ASSERT_EQ(DecodePng(&input, {ToneRule::kDither, 0}, &read).fault, ConvertFault::kNone);
            size_t whites = 0;
            // Counting whole bytes is right only because the picture is 8 pixels wide: there are
            // no bits beyond the width that could be counted as white.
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
    // Unlike PBM, larger samples are brighter here. The greys 0x10, 0xF0 and 0x80 against 128 give
    // 011, or 0x60. Samples are scaled by their maximum, so 1 of 1 is full white, and 0x7F00 of
    // 65535 is just below the middle and black. In the colour cases red is darker than the
    // threshold and green brighter, which gives 01, or 0x40. The strings with zero bytes need an
    // explicit length or Raw.
    const Case cases[] = {
        {"PGM, 8-bit", std::string("P5 3 1 255\n\x10\xF0\x80", 14), ConvertFault::kNone, {0x60}},
        {"PGM, 16-bit, high byte first", std::string("P5 2 1 65535\n\xFF\x00\x7F\x00", 17), ConvertFault::kNone,
         {0x80}},
        {"PGM, maximum 1", std::string("P5 2 1 1\n\x01\x00", 11), ConvertFault::kNone, {0x80}},
        {"PPM", std::string("P6 2 1 255\n\xFF\x00\x00\x00\xFF\x00", 17), ConvertFault::kNone, {0x40}},
        {"PGM cut short", std::string("P5 3 2 255\n\x10\xF0\x80\x00", 15), ConvertFault::kBadNetpbm, {}},
        {"PGM without a maximum", "P5 3 2\n", ConvertFault::kBadNetpbm, {}},
        {"PGM with maximum 0", "P5 3 2 0\n", ConvertFault::kBadNetpbm, {}},
        {"plain PGM", "P2 3 1 255 16 240 # a comment\n 128\n", ConvertFault::kNone, {0x60}},
        {"plain PPM", "P3 2 1 255 255 0 0  0 255 0", ConvertFault::kNone, {0x40}},
        {"plain PGM cut short", "P2 3 1 255 16 240", ConvertFault::kBadNetpbm, {}},
        {"PAM grey", Raw("P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x10\xF0\x80"),
         ConvertFault::kNone, {0x60}},
        {"PAM RGB and alpha: a transparent black is white",
         Raw("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
             "\x00\x00\x00\x00\x00\x00\x00\xFF"),
         ConvertFault::kNone, {0x80}},
        {"PAM without ENDHDR", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n", ConvertFault::kBadNetpbm, {}},
        {"PAM without DEPTH", Raw("P7\nWIDTH 2\nHEIGHT 1\nMAXVAL 255\nENDHDR\n\0\0"), ConvertFault::kBadNetpbm, {}},
        {"PPM too wide", "P6 2049 1 255\n", ConvertFault::kTooWide, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputStream input(reinterpret_cast<const uint8_t*>(c.pnm.data()), c.pnm.size());
        BitPicture read;
        const ConvertResult result = DecodeNetpbm(&input, {ToneRule::kThreshold, 128}, &read);
        EXPECT_EQ(result.fault, c.fault) << DescribeResult(result);
        // The refused cases have empty expected rows, which are only placeholders in the table and
        // are not compared.
        if (c.fault == ConvertFault::kNone) {
            EXPECT_EQ(RowsOf(read), c.bits);
        }
    }
}

// A picture without pixels reaches the writers only from a PBM header; every format refuses it.
TEST(Output, RefusesAPictureWithoutPixelsInEveryFormat) {
    // One header has no columns and the other no rows. The reader accepts both, so the refusal has
    // to come from each writer.
    for (const char* pbm : {"P4 0 3\n", "P4 5 0\n"}) {
        for (PictureFormat format : {PictureFormat::kCut, PictureFormat::kPng, PictureFormat::kPbm, PictureFormat::kBmp}) {
            SCOPED_TRACE(std::string(pbm) + FormatExtension(format));
            Workspace workspace;
            InputStream input(reinterpret_cast<const uint8_t*>(pbm), std::strlen(pbm));
            ASSERT_EQ(DecodeInput(&input, ToneOptions(), &workspace).fault, ConvertFault::kNone);
            // Both calls use the same workspace, so the first refusal must not leave a state in
            // which the second call succeeds.
            EXPECT_EQ(EncodeOutput(format, 0, &workspace).fault, ConvertFault::kNoPixels);
            EXPECT_EQ(EncodeOutput(format, 16, &workspace).fault, ConvertFault::kNoPixels);
        }
    }
}

// The longer side is brought down to the limit and the other follows in proportion: 200 x 100 in
// 50 becomes 50 x 25. A picture that already fits keeps its size, so 40 x 30 is not enlarged. A
// side is at least 1: 3 rows scaled by 128 / 2048 would be less than a fifth of a row.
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
    // The right half has two white pixels of four, 127.5, which rounds up to 128.
    AverageToGrey(picture, 2, 1, &grey);
    EXPECT_EQ(grey, (std::vector<uint8_t>{255, 128}));
    // The same vector is passed again: the call must replace the old greys, not append to them.
    // Six white pixels of eight are 191.25, rounded to 191.
    AverageToGrey(picture, 1, 1, &grey);
    EXPECT_EQ(grey, std::vector<uint8_t>{191});
    // White, white, black to two pixels: a pixel and a half each, the share
    // of the middle pixel inside each counted.
    AverageToGrey(PictureOf({3, 1, {0xC0}}), 2, 1, &grey);
    // The second output pixel covers half of the white middle pixel and the whole black one: 0.5 /
    // 1.5 of 255 is 85.
    EXPECT_EQ(grey, (std::vector<uint8_t>{255, 85}));
    BitPicture bits;
    // The line between black and white lies between 127 and 128, the same as for a PNG of one
    // colour.
    GreyToBits({127, 128}, 2, 1, &bits);
    EXPECT_EQ(RowsOf(bits), std::vector<uint8_t>{0x40});
}

// The thumbnails the desktop loaders make: the same area averages.
TEST(Thumbnail, AveragesAsTheReferenceAtAnySize) {
    std::mt19937 random(71);
    // Sizes whose scaling to 37 leaves fractions: 2048 columns to 37 are about 55.4 source pixels
    // each, and 300 rows to 37 about 8.1. The 9 rows and the 5 columns shrink to a single one, so
    // both directions are tried at their smallest.
    for (const auto& size : {std::pair<uint32_t, uint32_t>{333, 41}, {2048, 9}, {5, 300}}) {
        const TestPicture source = RandomPicture(random, size.first, size.second, 0.3);
        const BitPicture picture = PictureOf(source);
        uint32_t width = 0, height = 0;
        FitWithin(source.width, source.height, 37, &width, &height);
        std::vector<uint8_t> grey;
        AverageToGrey(picture, width, height, &grey);
        // The reference gets the first row's address and the stride, so it relies on the picture's
        // rows lying one after another at that distance in memory.
        EXPECT_EQ(grey, ReferenceGreyAverage(picture.Row(0), picture.stride(), source.width, source.height, width, height))
            << source.width << " x " << source.height << " to " << width << " x " << height;
    }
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
        // -1 writes no transparency chunk; 0 makes grey 0 transparent, so that both sample values
        // end up white.
        int greyTransparent;
    };
    // The hard palettes are those where brightness alone does not settle the bits. The two reds
    // are two indexes of one colour. In the pair of equal luminance, 0.299 * 12 + 0.114 * 123 and
    // 0.587 * 30 are both 17.61, so neither colour is the brighter. Half transparent black over
    // white is 127, one level below the grey 128 beside it.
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
    // A row of 21 pixels takes 3 bytes, so 9 rows are 27. The all-zero and all-one contents use
    // one of the two values only: the picture then has one colour although its palette lists two.
    const std::vector<uint8_t> contents[] = {noise.rows, std::vector<uint8_t>(27, 0x00),
                                             WithoutPadBits({21, 9, std::vector<uint8_t>(27, 0xFF)}).rows};
    // The thresholds all differ, which lets the trace below name the rule by its threshold alone.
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
                    // The bool is the index: 0 holds the rows read packed, 1 those read pixel by
                    // pixel.
                    rows[interlaced] = RowsOf(read);
                }
                // Only the agreement of the two ways is checked here; which bits are right is
                // settled by the tests with fixed expected rows.
                EXPECT_EQ(rows[0], rows[1]);
            }
        }
    }
}

// Two levels that differ only in the low byte of 16-bit samples are two
// colours: the darker is black, whatever the reader.
TEST(SixteenBitInput, TwoLevelsThatDifferInTheLowByteKeepTheDrawing) {
    const std::vector<uint8_t> bits = {0xA0};  // 3 pixels: bright, dark, bright
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    // Writes each level with the high byte first, the order PGM and PNG share.
    auto pgm = [](uint16_t bright, uint16_t dark) {
        std::string text = "P5 3 1 65535\n";
        for (uint16_t level : {bright, dark, bright}) {
            text += static_cast<char>(level >> 8);
            text += static_cast<char>(level & 0xFF);
        }
        return Bytes(text);
    };
    auto png = [](uint16_t bright, uint16_t dark) {
        std::vector<uint8_t> row;
        for (uint16_t level : {bright, dark, bright}) {
            row.push_back(static_cast<uint8_t>(level >> 8));
            row.push_back(static_cast<uint8_t>(level & 0xFF));
        }
        return WritePngForTest({3, 1, 16, PNG_COLOR_TYPE_GRAY, {}, false, row});
    };
    // A reader that kept only the high bytes would see one colour in each case, 0x00 for the
    // levels 1 and 0 or 0xFF for the other pair, and the drawing would vanish into plain black or
    // plain white.
    const Case cases[] = {
        {"PGM 1 and 0", pgm(1, 0)},
        {"PGM 0xFFFF and 0xFF00", pgm(0xFFFF, 0xFF00)},
        {"PNG 1 and 0", png(1, 0)},
        {"PNG 0xFFFF and 0xFF00", png(0xFFFF, 0xFF00)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace workspace;
        InputStream input(c.data.data(), c.data.size());
        ASSERT_EQ(DecodeInput(&input, ToneOptions(), &workspace).fault, ConvertFault::kNone);
        EXPECT_EQ(RowsOf(workspace.picture), bits);
    }
    // A third level is named with all 16 bits.
    const std::vector<uint8_t> three = Bytes(std::string("P5 3 1 65535\n\x00\x00\x00\x01\x00\x02", 19));
    // The levels are 0, 1 and 2, so the third pixel brings the third colour. With 8 bits a channel
    // the first two would both be named #000000; four digits a channel keep them apart.
    Workspace workspace;
    InputStream input(three.data(), three.size());
    const ConvertResult result = DecodeInput(&input, ToneOptions(), &workspace);
    EXPECT_EQ(result.fault, ConvertFault::kTooManyColours);
    EXPECT_NE(result.detail.find("besides #000000000000 and #000100010001"), std::string::npos) << result.detail;
}

// A single colour half transparent over white lands on either side of mid
// grey by rounding: grey 1 at opacity 128 is 128.5 - 0.498 = 128.0 over
// white, rounded to 128, which is white (127 would be black).
TEST(PngInput, ASingleColourOverWhiteRoundsToTheNearestGrey) {
    const struct {
        uint8_t grey, alpha;
        uint8_t bits;
    } cases[] = {{1, 128, 0xC0}, {0, 128, 0x00}, {0, 0, 0xC0}, {127, 255, 0x00}};
    // Grey 0 at opacity 128 leaves 127 of the white behind it and is black. At opacity 0 only the
    // white is left, whatever the grey. An opaque 127 stays 127 and is black.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.grey) + " at opacity " + std::to_string(c.alpha));
        // Both pixels are the same, so the picture has one colour and mid grey decides; two
        // different pixels would be compared with each other instead.
        const std::vector<uint8_t> png =
            WritePngForTest({2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {}, false, {c.grey, c.alpha, c.grey, c.alpha}});
        BitPicture read;
        ASSERT_EQ(DecodePng(png.data(), png.size(), &read).fault, ConvertFault::kNone);
        EXPECT_EQ(RowsOf(read), std::vector<uint8_t>{c.bits});
    }
}

// A BMP file as common programs write them, built field by field.
struct BmpToWrite {
    uint32_t infoSize = 40;  // 12, 40, 56 or 124
    int32_t width = 0, height = 0;  // a negative height: top-down rows
    uint16_t bitsPerPixel = 1;
    // 0 is uncompressed, 1 is RLE8, and 3 means that the colour masks say where each channel's
    // bits are.
    uint32_t compression = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint32_t> masks;    // red, green, blue (, alpha)
    std::vector<uint8_t> rows;      // as stored, padded, in file order
};

// Writes the lowest `size` bytes and drops the rest. A negative height arrives converted to
// unsigned and keeps its bits: -2 becomes FE FF FF FF, which a reader takes back as -2.
void PutLittle(std::vector<uint8_t>* bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> WriteBmpForTest(const BmpToWrite& bmp) {
    std::vector<uint8_t> info;
    PutLittle(&info, bmp.infoSize, 4);
    // The 12-byte OS/2 header has 16-bit sizes and ends after the bit depth: it has no fields for
    // compression, masks or the number of palette entries.
    if (bmp.infoSize == 12) {
        PutLittle(&info, static_cast<uint32_t>(bmp.width), 2);
        PutLittle(&info, static_cast<uint32_t>(bmp.height), 2);
        PutLittle(&info, 1, 2);
        PutLittle(&info, bmp.bitsPerPixel, 2);
    } else {
        PutLittle(&info, static_cast<uint32_t>(bmp.width), 4);
        PutLittle(&info, static_cast<uint32_t>(bmp.height), 4);
        PutLittle(&info, 1, 2);
        PutLittle(&info, bmp.bitsPerPixel, 2);
        PutLittle(&info, bmp.compression, 4);
        PutLittle(&info, static_cast<uint32_t>(bmp.rows.size()), 4);
        PutLittle(&info, 2835, 4);
        PutLittle(&info, 2835, 4);
        // The number of palette entries is stored because a file may have fewer than its depth
        // allows: the 4-bit case below has 3 of 16.
        PutLittle(&info, static_cast<uint32_t>(bmp.palette.size()), 4);
        PutLittle(&info, 0, 4);
        for (uint32_t mask : bmp.masks) PutLittle(&info, mask, 4);  // in the header from 52 bytes on, else after it
        // Fills a longer header with zeros up to its stated size. The maximum matters for a
        // 40-byte header with three masks: 52 bytes are there already, and resizing to 40 would
        // cut the masks off.
        info.resize(std::max<size_t>(info.size(), bmp.infoSize), 0);
    }
    // Palette entries are stored blue, green, red, followed by a zero byte except after the OS/2
    // header, whose entries have three bytes.
    for (uint32_t colour : bmp.palette) {
        PutLittle(&info, colour & 0xFF, 1);
        PutLittle(&info, (colour >> 8) & 0xFF, 1);
        PutLittle(&info, colour >> 16, 1);
        if (bmp.infoSize != 12) PutLittle(&info, 0, 1);
    }
    std::vector<uint8_t> file = {'B', 'M'};
    PutLittle(&file, static_cast<uint32_t>(14 + info.size() + bmp.rows.size()), 4);
    PutLittle(&file, 0, 4);
    // The offset of the rows counts the masks and the palette too, as both are in `info` by now.
    // With a 40-byte header and two colours it is 14 + 40 + 8 = 62.
    PutLittle(&file, static_cast<uint32_t>(14 + info.size()), 4);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), bmp.rows.begin(), bmp.rows.end());
    return file;
}

// Goes through DecodeInput, which is not told the format, so these tests also cover the
// recognition of a BMP by its data. The picture is moved out because the workspace ends with this
// function, and this happens after a fault too.
ConvertResult DecodeBmpBytes(const std::vector<uint8_t>& bmp, BitPicture* picture, ToneOptions tone = ToneOptions()) {
    InputStream input(bmp.data(), bmp.size());
    Workspace workspace;
    const ConvertResult result = DecodeInput(&input, tone, &workspace);
    *picture = std::move(workspace.picture);
    return result;
}

TEST(BmpInput, ReadsWhatTheWriterWrote) {
    std::mt19937 random(9);
    for (uint32_t width : kWidths) {
        SCOPED_TRACE("width " + std::to_string(width));
        // The bits beyond the width are cleared before encoding, so the rows read can be compared
        // with the source itself. Random rows also show a wrong row order, which a symmetrical
        // picture would hide.
        const TestPicture source = WithoutPadBits(RandomPicture(random, width, 7, 0.4));
        std::vector<uint8_t> bmp;
        ASSERT_EQ(EncodeBmp(Decoded(EncodeForTest(source)), &bmp).fault, ConvertFault::kNone);
        BitPicture read;
        ASSERT_EQ(DecodeBmpBytes(bmp, &read).fault, ConvertFault::kNone);
        EXPECT_EQ(RowsOf(read), source.rows);
    }
}

// 3 x 2 pixels, white black white over black white black, in every kind.
TEST(BmpInput, ReadsEveryDepthBottomUpAndTopDown) {
    const std::vector<uint8_t> bits = {0xA0, 0x40};
    const uint32_t white = 0xFFFFFF, black = 0x000000, red = 0xFF0000;
    struct Case {
        const char* what;
        BmpToWrite bmp;
    };
    // In bottom-up files the first stored row is the lower one, so 0x40 comes before 0xA0. With
    // the palette white then red, index 1 is the darker colour and the stored bits are the inverse
    // of the result. The 4-bit palette has a third colour, red, that no pixel uses: it must not
    // count. Rows are padded to 4 bytes: three 24-bit pixels take 9 bytes and 3 of padding.
    const Case cases[] = {
        {"1 bit, bottom-up", {40, 3, 2, 1, 0, {black, white}, {}, {0x40, 0, 0, 0, 0xA0, 0, 0, 0}}},
        {"1 bit, top-down", {40, 3, -2, 1, 0, {black, white}, {}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}}},
        {"1 bit, palette white then red", {40, 3, 2, 1, 0, {white, red}, {}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}}},
        {"1 bit, OS/2 header", {12, 3, 2, 1, 0, {black, white}, {}, {0x40, 0, 0, 0, 0xA0, 0, 0, 0}}},
        {"4 bits", {40, 3, -2, 4, 0, {red, white, black}, {}, {0x12, 0x10, 0, 0, 0x21, 0x20, 0, 0}}},
        {"8 bits", {40, 3, -2, 8, 0, {white, black}, {}, {0, 1, 0, 0, 1, 0, 1, 0}}},
        {"16 bits, 5-5-5", {40, 3, -2, 16, 0, {}, {}, {0xFF, 0x7F, 0, 0, 0xFF, 0x7F, 0, 0, 0, 0, 0xFF, 0x7F, 0, 0, 0, 0}}},
        {"24 bits", {40, 3, 2, 24, 0, {}, {}, {0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0,
                                               255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}}},
        {"32 bits, the fourth byte ignored",
         {40, 3, -2, 32, 0, {}, {}, {255, 255, 255, 9, 0, 0, 0, 9, 255, 255, 255, 9, 0, 0, 0, 9, 255, 255, 255, 9, 0, 0, 0, 9}}},
        {"32 bits, masks and alpha in a V5 header: transparent is white",
         {124, 3, -2, 32, 3, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
          {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255}}},
        {"16 bits, masks after a 40-byte header",
         {40, 3, -2, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitPicture read;
        const ConvertResult result = DecodeBmpBytes(WriteBmpForTest(c.bmp), &read);
        ASSERT_EQ(result.fault, ConvertFault::kNone) << DescribeResult(result);
        EXPECT_EQ(read.width(), 3u);
        EXPECT_EQ(read.height(), 2u);
        EXPECT_EQ(RowsOf(read), bits);
    }
}

TEST(BmpInput, RefusesWhatItCannotReadAndSaysWhy) {
    BmpToWrite rle = {40, 3, 2, 8, 1, {0, 0xFFFFFF}, {}, {0, 0}};
    // Has no rows at all, so the width must be refused from the header; a reader that looked for
    // the rows first would report a short file.
    BmpToWrite wide = {40, 2049, 1, 1, 0, {0, 0xFFFFFF}, {}, {}};
    // Holds 4 bytes, one padded row of the two that the height promises, which is why the message
    // counts 1 whole row.
    BmpToWrite shortRows = {40, 3, 2, 1, 0, {0, 0xFFFFFF}, {}, {0x40, 0, 0, 0}};
    BmpToWrite planes = {40, 3, 2, 1, 0, {0, 0xFFFFFF}, {}, {}};
    std::vector<uint8_t> badPlanes = WriteBmpForTest(planes);
    // Offset 26 is the low byte of the plane count: 14 bytes of file header, then 12 bytes of
    // header size, width and height.
    badPlanes[26] = 2;
    std::vector<uint8_t> unknownHeader = WriteBmpForTest(planes);
    // Offset 14 is the low byte of the info header's size, 40 before this change. The value is
    // patched afterwards so that the rest of the file stays well formed.
    unknownHeader[14] = 41;
    // The last case has 16 bytes: the 14 of the file header and half of the info header's
    // four-byte size.
    const struct {
        const char* what;
        std::vector<uint8_t> bmp;
        ConvertFault fault;
        const char* says;
    } cases[] = {
        {"RLE8", WriteBmpForTest(rle), ConvertFault::kBadBmp, "RLE8-compressed bits, which cutconv does not read"},
        {"2049 wide", WriteBmpForTest(wide), ConvertFault::kTooWide, "2049 pixels wide"},
        {"a row short", WriteBmpForTest(shortRows), ConvertFault::kBadBmp, "the rows end early: 1 of them are whole"},
        {"2 planes", badPlanes, ConvertFault::kBadBmp, "2 planes"},
        {"a 41-byte header", unknownHeader, ConvertFault::kBadBmp, "an info header of 41 bytes"},
        {"cut short in the header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0}, ConvertFault::kBadBmp,
         "the data ends in the file header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BitPicture read;
        const ConvertResult result = DecodeBmpBytes(c.bmp, &read);
        EXPECT_EQ(result.fault, c.fault) << DescribeResult(result);
        // The text is checked besides the fault because several cases share kBadBmp, and only the
        // message tells which reason was found.
        EXPECT_NE(result.detail.find(c.says), std::string::npos) << result.detail;
    }
}

}  // namespace
