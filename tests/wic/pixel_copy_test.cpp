// The copy of rectangles into a caller's buffer: what CheckPixelCopy refuses,
// and that CopyPixelRectangle gives the reference's pixels for any
// rectangle, inside a byte too, flipped either way, at any stride, reading
// only the picture's own rows.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "input/pixel_copy.h"
#include "tests/support/cut_fixtures.h"

namespace {

// Cases with several faults pin the order of the checks: buffer, bounds, stride, then size. The
// size needed is stride * (height - 1) plus the last row's own bytes: at stride 4, ten rows of 3
// bytes need 4 * 9 + 3 = 39, so 38 is one short. With stride 0xFFFFFFFF the same sum cut to 32
// bits would be 0xFFFFFFFA and seem to fit, so it has to be worked out wider.
TEST(PixelCopy, RefusesWhatDoesNotFitInThisOrder) {
    uint8_t buffer[1];
    struct Case { const char* name; PixelRectangle rectangle; uint32_t stride, bufferSize; bool buffer; CopyFault fault; };
    // A 20 x 10 picture: rows of 3 bytes.
    const Case cases[] = {
        {"the whole picture", {0, 0, 20, 10}, 3, 30, true, CopyFault::kNone},
        {"inside a byte, to the right edge", {19, 9, 1, 1}, 1, 1, true, CopyFault::kNone},
        {"nothing wide, no room", {5, 5, 0, 3}, 0, 0, true, CopyFault::kNone},
        {"nothing high", {0, 10, 20, 0}, 0, 0, true, CopyFault::kNone},
        {"no buffer, whatever else", {-1, 0, 99, 1}, 0, 0, false, CopyFault::kNoBuffer},
        {"a pixel past the right edge", {0, 0, 21, 1}, 3, 3, true, CopyFault::kOutside},
        {"a row past the bottom", {0, 1, 20, 10}, 3, 30, true, CopyFault::kOutside},
        {"a negative y", {0, -1, 1, 1}, 1, 1, true, CopyFault::kOutside},
        {"a negative height", {0, 5, 1, -1}, 1, 1, true, CopyFault::kOutside},
        {"sides whose sum wraps 32 bits", {0x7FFFFFFF, 0, 0x7FFFFFFF, 1}, 3, 3, true, CopyFault::kOutside},
        {"outside before a short stride", {0, 0, 21, 1}, 0, 0, true, CopyFault::kOutside},
        {"a stride one short", {3, 0, 17, 2}, 2, 100, true, CopyFault::kShortStride},
        {"the last row one byte short", {0, 0, 20, 10}, 4, 38, true, CopyFault::kShortBuffer},
        {"rows whose extent passes 32 bits", {0, 0, 20, 10}, 0xFFFFFFFF, 0xFFFFFFFF, true, CopyFault::kShortBuffer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckPixelCopy(20, 10, c.rectangle, c.stride, c.bufferSize, c.buffer ? buffer : nullptr), c.fault)
            << c.name;
    }
}

// The leftmost pixel is a byte's highest bit: x = 10 lies in byte 1, shifted down by 7 - 2 = 5.
int PixelOf(const std::vector<uint8_t>& rows, size_t rowBytes, uint32_t x, uint32_t y) {
    return (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

TEST(PixelCopy, GivesTheFlippedPicturesPixelsForAnyRectangleAndStride) {
    std::mt19937 random(1234);
    for (const uint32_t width : {1u, 7u, 8u, 9u, 31u, 64u, 100u, 2048u}) {
        const uint32_t height = 1 + random() % 20;
        const TestPicture picture = RandomPicture(random, width, height, 0.5);
        const size_t rowBytes = (width + 7) / 8;
        // The rows in a block of exactly their size: a read past them is caught.
        const std::vector<uint8_t> rows = picture.rows;
        const PictureRows source = {rows.data(), width, height, rowBytes};
        for (int i = 0; i < 40; ++i) {
            const uint32_t x = random() % width, y = random() % height;
            // Each side is drawn from 1 to what is left beyond x or y, so the rectangle is never
            // empty, stays inside the picture and can reach its edges.
            const PixelRectangle rectangle = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                                              static_cast<int32_t>(1 + random() % (width - x)),
                                              static_cast<int32_t>(1 + random() % (height - y))};
            const unsigned flips = random() % 4;
            const size_t outBytes = CopyRowBytes(static_cast<uint32_t>(rectangle.width));
            const uint32_t stride = static_cast<uint32_t>(outBytes + random() % 3);
            // The last row gets no slack, so this is the smallest size that fits: 2 bytes a row,
            // stride 4 and 3 rows give 4 * 2 + 2 = 10.
            const size_t size = size_t{stride} * (rectangle.height - 1) + outBytes;
            // The filler's lowest bit is 1, so unused bits at the end of a row's last byte show up
            // if the copy leaves them as they were.
            std::vector<uint8_t> out(size, 0xA5);
            ASSERT_EQ(CheckPixelCopy(width, height, rectangle, stride, static_cast<uint32_t>(size), out.data()),
                      CopyFault::kNone);
            CopyPixelRectangle(source, rectangle, flips, out.data(), stride);
            for (int32_t r = 0; r < rectangle.height; ++r) {
                const uint8_t* row = out.data() + size_t{stride} * r;
                for (size_t bit = 0; bit < outBytes * 8; ++bit) {
                    // Bits past the rectangle's width, up to the end of the row's last byte, must
                    // come out as 0.
                    int expected = 0;
                    if (bit < static_cast<size_t>(rectangle.width)) {
                        // The rectangle lies in the flipped picture, so its pixels are mapped back
                        // to the stored ones: in a picture 9 wide, flipped column 5 is stored
                        // column 9 - 1 - 5 = 3.
                        uint32_t px = x + static_cast<uint32_t>(bit), py = y + static_cast<uint32_t>(r);
                        if (flips & kFlipHorizontal) px = width - 1 - px;
                        if (flips & kFlipVertical) py = height - 1 - py;
                        expected = PixelOf(rows, rowBytes, px, py);
                    }
                    ASSERT_EQ((row[bit / 8] >> (7 - bit % 8)) & 1, expected)
                        << width << " x " << height << ", rectangle " << x << "," << y << " " << rectangle.width
                        << " x " << rectangle.height << ", flips " << flips << ", row " << r << ", bit " << bit;
                }
                // The last row is left out because the buffer ends with its pixels.
                for (size_t slack = outBytes; slack < stride && r + 1 < rectangle.height; ++slack)
                    ASSERT_EQ(row[slack], 0xA5) << "the stride's slack was written";
            }
        }
    }
}

// The span's last byte is the row's last: nothing after it is read.
TEST(PixelCopy, ASpanInsideAByteReadsOnlyItsOwnBytes) {
    // From bit 4 on the row reads 11111111, 00001000, 0001, which gives the three bytes expected
    // below.
    const std::vector<uint8_t> row = {0x0F, 0xF0, 0x81};
    uint8_t out[3] = {0xFF, 0xFF, 0xFF};
    CopyBitSpan(row.data(), 4, 20, out);  // bits 4 to 23
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0x08);
    EXPECT_EQ(out[2], 0x10);  // four bits, the rest 0
    // Bit 23 is the final 1 of 0x81; it moves to the top of the byte, and the seven bits below it
    // are cleared.
    CopyBitSpan(row.data(), 23, 1, out);
    EXPECT_EQ(out[0], 0x80);
}

}  // namespace
