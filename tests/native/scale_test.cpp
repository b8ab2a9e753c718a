// cutload_scale_to_grey: small averages worked out by hand, random pictures
// at random sizes against a plain reference average, both row directions,
// nothing written outside the output rows, the largest picture, every refusal.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cutload.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_average.h"

namespace {

// Output buffers are filled with this value before each call, so a byte that differs afterwards
// must have been written.
constexpr uint8_t kUnwritten = 0xA7;

// The picture scaled to outWidth x outHeight into a buffer with a margin
// around the rows and `gap` bytes between them; the greys a row at a time,
// and whether a byte outside the rows was written.
struct Scaled {
    cutload_status status;
    // Kept in the picture's order, top row first, whichever way the output lay in memory, so
    // results compare directly with the reference.
    std::vector<uint8_t> greys;
    bool outsideTouched = false;
};

// Lays source and output out in memory as asked, makes one call, then reads the rows back through
// the same signed step and looks at every remaining byte of the buffer. Callers need outWidth and
// outHeight of at least 1, since the refusals are tested without this helper.
Scaled ScaleThroughLibrary(const TestPicture& picture, uint32_t outWidth, uint32_t outHeight, bool bottomUp,
                           size_t gap = 0, bool sourceBottomUp = false) {
    // Rows are packed eight pixels to a byte and rounded up: 9 pixels take 2 bytes.
    const size_t rowBytes = (picture.width + 7) / 8;
    // The source, bottom-up when asked: its rows in reverse order, read with a negative step.
    std::vector<uint8_t> source = picture.rows;
    // source starts as a copy with the right size, and each row is then overwritten from the
    // untouched picture.rows. Reversing within one buffer would overwrite rows still to be read.
    if (sourceBottomUp) {
        for (uint32_t r = 0; r < picture.height; ++r)
            std::copy_n(picture.rows.data() + r * rowBytes, rowBytes, source.data() + (picture.height - 1 - r) * rowBytes);
    }
    // Points at the picture's top row, which lies last in memory for a bottom-up source. With 3
    // rows of 2 bytes it is at offset 4, and a step of -2 leads on to 2 and 0.
    const uint8_t* firstRow = source.data() + (sourceBottomUp ? (picture.height - 1) * rowBytes : 0);
    // The cast to a signed type comes before the minus sign, because negating a size_t wraps to a
    // huge positive value.
    const ptrdiff_t rowStep = sourceBottomUp ? -static_cast<ptrdiff_t>(rowBytes) : static_cast<ptrdiff_t>(rowBytes);

    const size_t step = outWidth + gap, margin = 16;
    // Every row has its gap behind it, the last one too, and the margin on both ends catches
    // writes just before the first or after the last row.
    std::vector<uint8_t> buffer(2 * margin + step * outHeight, kUnwritten);
    // With outWidth 4, gap 5 and three rows the step is 9, so a bottom-up top row begins at 16 +
    // 18 = 34 and the next ones at 25 and 16.
    uint8_t* top = buffer.data() + margin + (bottomUp ? step * (outHeight - 1) : 0);
    const ptrdiff_t outStep = bottomUp ? -static_cast<ptrdiff_t>(step) : static_cast<ptrdiff_t>(step);
    Scaled scaled;
    scaled.status = cutload_scale_to_grey(firstRow, rowStep, picture.width, picture.height, top, outStep, outWidth,
                                          outHeight);
    // Marks the bytes that belong to output rows; whatever stays false is margin or gap.
    std::vector<bool> inRow(buffer.size(), false);
    for (uint32_t y = 0; y < outHeight; ++y) {
        // y is made signed first so that a negative outStep walks backwards through the buffer.
        const uint8_t* row = top + static_cast<ptrdiff_t>(y) * outStep;
        const size_t at = static_cast<size_t>(row - buffer.data());
        for (size_t i = 0; i < outWidth; ++i) inRow[at + i] = true;
        scaled.greys.insert(scaled.greys.end(), row, row + outWidth);
    }
    for (size_t i = 0; i < buffer.size(); ++i)
        if (!inRow[i] && buffer[i] != kUnwritten) scaled.outsideTouched = true;
    return scaled;
}

// The reference reads the top-down rows of the picture itself, so one result serves for each
// combination of row directions and gap.
std::vector<uint8_t> Reference(const TestPicture& picture, uint32_t outWidth, uint32_t outHeight) {
    return ReferenceGreyAverage(picture.rows.data(), (picture.width + 7) / 8, picture.width, picture.height, outWidth,
                                outHeight);
}

// Rows all white, or all black, `height` of them.
TestPicture Plain(uint32_t width, uint32_t height, bool white) {
    // White fills whole bytes, so when the width is no multiple of 8 the unused bits at the end of
    // each row are set too.
    return TestPicture{width, height, std::vector<uint8_t>(size_t{(width + 7) / 8} * height, white ? 0xFF : 0x00)};
}

// A column of white at x = 0 in every row, black elsewhere.
TestPicture LeftColumnWhite(uint32_t width, uint32_t height) {
    TestPicture picture = Plain(width, height, false);
    // The highest bit of a byte is its leftmost pixel, so 0x80 in a row's first byte whitens x = 0
    // alone.
    for (uint32_t y = 0; y < height; ++y) picture.rows[y * size_t{(width + 7) / 8}] = 0x80;
    return picture;
}

// Each case checks the library and the reference against the same written greys. The random test
// below relies on the reference, so this is where the reference itself is pinned down.
TEST(ScaleToGrey, SmallAveragesWorkedOutByHand) {
    const struct {
        const char* name;
        TestPicture picture;
        uint32_t width, height;
        // A grey is 255 times the white share of the source area under the output pixel, rounded
        // to nearest with halves up. Five pixels to two gives 2.5 each: 0x78 is black then four
        // white, so the first gathers 1.5 white of 2.5, or 153, and the second is all white, 255.
        std::vector<uint8_t> greys;  // a row at a time
    } cases[] = {
        {"white, black to one pixel: a half goes up", {2, 1, {0x80}}, 1, 1, {128}},
        {"one white of four: 63.75", {2, 2, {0x80, 0x00}}, 1, 1, {64}},
        {"one white of three: 85", {3, 1, {0x80}}, 1, 1, {85}},
        {"a diagonal: two of four", {2, 2, {0x80, 0x40}}, 1, 1, {128}},
        {"white, white, black to two: a pixel and a half each", {3, 1, {0xC0}}, 2, 1, {255, 85}},
        {"white then three black to three: 191.25, 0, 0", {4, 1, {0x80}}, 3, 1, {191, 0, 0}},
        {"black then four white to two: 153, 255", {5, 1, {0x78}}, 2, 1, {153, 255}},
        {"white, white, black down to two rows", {1, 3, {0x80, 0x80, 0x00}}, 1, 2, {255, 85}},
        {"bits past the width are not pixels", {3, 1, {0x1F}}, 1, 1, {0}},
        {"white, black stretched to three: the middle a half", {2, 1, {0x80}}, 3, 1, {255, 128, 0}},
        {"one white pixel to 3 x 2", {1, 1, {0x80}}, 3, 2, {255, 255, 255, 255, 255, 255}},
        {"white over black stretched to one by three", {1, 2, {0x80, 0x00}}, 1, 3, {255, 128, 0}},
        {"255 rows whole: a lane full", Plain(8, 255, true), 1, 1, {255}},
        {"256 rows whole: past one lane's count", Plain(8, 256, true), 1, 1, {255}},
        {"a white column beside black ones, 600 rows", LeftColumnWhite(8, 600), 8, 1, {255, 0, 0, 0, 0, 0, 0, 0}},
        {"a white column, 600 rows to 2 x 3", LeftColumnWhite(8, 600), 2, 3, {64, 0, 64, 0, 64, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scaled scaled = ScaleThroughLibrary(c.picture, c.width, c.height, false);
        // A wrong status ends the whole test, as the greys would mean nothing; wrong greys are
        // only recorded and the next case still runs.
        ASSERT_EQ(scaled.status, CUTLOAD_OK);
        EXPECT_EQ(scaled.greys, c.greys);
        EXPECT_EQ(Reference(c.picture, c.width, c.height), c.greys) << "the reference";
    }
}

TEST(ScaleToGrey, RandomPicturesAtRandomSizesAsTheReferenceAverages) {
    // The fixed seed repeats the same engine output on each run. All draws share this one engine,
    // so adding, dropping or reordering a draw changes every later picture and size.
    std::mt19937 random(4096);
    // The widths sit on and beside the 8 and 64 pixel boundaries and reach up to the widest
    // picture allowed.
    const uint32_t widths[] = {1, 7, 8, 9, 63, 64, 65, 200, 777, 2047, 2048};
    std::uniform_int_distribution<uint32_t> heights(1, 90);
    // Factors below 1 shrink and those above 1 stretch, so both directions are covered.
    std::uniform_real_distribution<double> factors(0.02, 2.5);
    std::uniform_int_distribution<int> coin(0, 1);
    for (const uint32_t width : widths) {
        for (int round = 0; round < 6; ++round) {
            // The last round of each width takes 700 rows without a draw, far more than the 90
            // that the distribution can give.
            const uint32_t height = round == 5 ? 700 : heights(random);
            const TestPicture picture = RandomPicture(random, width, height, 0.4);
            // Each call draws its own factor, so width and height scale independently. The lower
            // bound of 1 matters for small lengths: 7 * 0.1 would be cut to 0, which the library
            // refuses as empty.
            const auto scaledTo = [&](uint32_t length) {
                return std::max<uint32_t>(1, static_cast<uint32_t>(length * factors(random)));
            };
            // The cap keeps wide pictures manageable: 2048 * 2.5 would be 5120. The width's factor
            // is drawn before the height's.
            const uint32_t outWidth = std::min<uint32_t>(scaledTo(width), 600), outHeight = scaledTo(height);
            const bool bottomUp = coin(random) == 1, sourceBottomUp = coin(random) == 1;
            const size_t gap = static_cast<size_t>(coin(random)) * 5;
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + " to " + std::to_string(outWidth) +
                         " x " + std::to_string(outHeight) + (bottomUp ? ", bottom-up" : "") +
                         (sourceBottomUp ? ", from bottom-up rows" : "") + ", gap " + std::to_string(gap));
            const Scaled scaled = ScaleThroughLibrary(picture, outWidth, outHeight, bottomUp, gap, sourceBottomUp);
            ASSERT_EQ(scaled.status, CUTLOAD_OK);
            EXPECT_FALSE(scaled.outsideTouched);
            // Stops at the first mismatch; the trace above gives the sizes, directions and gap
            // that led to it.
            ASSERT_EQ(scaled.greys, Reference(picture, outWidth, outHeight));
        }
    }
}

// 2048 x 65535, white rows and black rows in turn: the most white units an
// output pixel can gather, over many lanes' worth of whole rows.
TEST(ScaleToGrey, TheLargestPictureToAFewPixels) {
    TestPicture picture = Plain(CUTLOAD_MAX_WIDTH, CUTLOAD_MAX_HEIGHT, false);
    // A row of 2048 pixels is 256 bytes. The even rows 0 to 65534 turn white, so the picture both
    // begins and ends with a white row.
    for (uint32_t y = 0; y < picture.height; y += 2) std::fill_n(picture.rows.begin() + y * 256, 256, 0xFF);
    // 32768 white rows of 65535: 127.502 of 255. In thirds of 21845 rows,
    // the first and last begin white (10923 white rows), the middle black (10922).
    EXPECT_EQ(ScaleThroughLibrary(picture, 1, 1, false).greys, std::vector<uint8_t>{128});
    // The thirds lie just either side of a half: 10923 / 21845 * 255 is about 127.506 and goes up
    // to 128, while 10922 gives about 127.494 and goes down to 127. A slight loss of precision
    // would change the result.
    EXPECT_EQ(ScaleThroughLibrary(picture, 1, 3, false).greys, (std::vector<uint8_t>{128, 127, 128}));
    // Neither 2048 / 3 nor 65535 / 2 is whole, so source pixels are shared between output pixels,
    // and the shares must still add up to exactly 255.
    EXPECT_EQ(ScaleThroughLibrary(Plain(CUTLOAD_MAX_WIDTH, CUTLOAD_MAX_HEIGHT, true), 3, 2, true).greys,
              std::vector<uint8_t>(6, 255));
}

// The first case is accepted and the others depart from it, so a refusal comes from the changed
// values and not from the common ones.
TEST(ScaleToGrey, RefusesWhatItCannotScaleAndWritesNothing) {
    const std::vector<uint8_t> rows(4 * 3, 0xFF);  // up to 32 x 3
    const struct {
        const char* name;
        uint32_t width, height, outWidth, outHeight;
        // Steps are signed and judged by their size: -3 is too short for an output row of 4 bytes.
        // In a 64-bit process PTRDIFF_MAX / 2 + 1 is 2^62, and the third row lies two steps away
        // at 2^63, one more than ptrdiff_t holds; that case therefore has outHeight 3. PTRDIFF_MIN
        // has no positive counterpart in its type.
        ptrdiff_t rowStep, outStep;
        bool nullRows, nullOut;
        cutload_status status;
    } cases[] = {
        {"a picture", 20, 3, 4, 2, 3, 4, false, false, CUTLOAD_OK},
        {"2049 pixels wide, null rows too: the size first", 2049, 3, 4, 2, 3, 4, true, false, CUTLOAD_TOO_WIDE},
        {"65536 rows", 20, 65536, 4, 2, 3, 4, false, false, CUTLOAD_TOO_TALL},
        {"width 0", 0, 3, 4, 2, 3, 4, false, false, CUTLOAD_EMPTY},
        {"height 0", 20, 0, 4, 2, 3, 4, false, false, CUTLOAD_EMPTY},
        {"output width 0", 20, 3, 0, 2, 3, 4, false, false, CUTLOAD_EMPTY},
        {"output height 0", 20, 3, 4, 0, 3, 4, false, false, CUTLOAD_EMPTY},
        {"null rows", 20, 3, 4, 2, 3, 4, true, false, CUTLOAD_INVALID_ARGUMENT},
        {"null output", 20, 3, 4, 2, 3, 4, false, true, CUTLOAD_INVALID_ARGUMENT},
        {"a row step shorter than a row", 20, 3, 4, 2, 2, 4, false, false, CUTLOAD_INVALID_ARGUMENT},
        {"a row step of 0", 20, 3, 4, 2, 0, 4, false, false, CUTLOAD_INVALID_ARGUMENT},
        {"an output step shorter than a row", 20, 3, 4, 2, 3, -3, false, false, CUTLOAD_INVALID_ARGUMENT},
        {"an output step past any address space", 20, 3, 4, 3, 3, PTRDIFF_MAX / 2 + 1, false, false,
         CUTLOAD_INVALID_ARGUMENT},
        {"a row step past any address space", 20, 3, 4, 2, PTRDIFF_MIN, 4, false, false, CUTLOAD_INVALID_ARGUMENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh buffer per case, so that bytes written by the accepted call cannot show up in a
        // later comparison.
        std::vector<uint8_t> out(32, kUnwritten);
        // A negative step from the last row, a positive one from the first.
        uint8_t* firstOut = out.data() + (c.outStep < 0 ? 8 : 0);
        EXPECT_EQ(cutload_scale_to_grey(c.nullRows ? nullptr : rows.data(), c.rowStep, c.width, c.height,
                                        c.nullOut ? nullptr : firstOut, c.outStep, c.outWidth, c.outHeight),
                  c.status);
        if (c.status != CUTLOAD_OK) {
            // Compares all 32 bytes, not just the 8 that a 4 x 2 output would use.
            EXPECT_EQ(out, std::vector<uint8_t>(32, kUnwritten));
        }
    }
}

}  // namespace
