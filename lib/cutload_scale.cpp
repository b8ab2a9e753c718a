// cutload_scale_to_grey: 1-bit rows to grey area averages at any size, the
// thumbnails and at-size pictures of every front end. An object file of its
// own, so that a program that never scales (the plug-in) carries none of it.
//
// Lengths are counted in units. Along an axis of n source pixels shown as m
// output pixels, source pixel i spans [i * m, (i + 1) * m) units and output
// pixel j spans [j * n, (j + 1) * n): every overlap is a whole number of
// units, and every output pixel covers n units along the axis, width * height
// square units in all.
//
// Columns first. For each output row, the source rows it covers are summed
// down every source column, each row weighted by the units of it the output
// row covers: a column's sum is at most the output row's height in units,
// `height`, so it fits 16 bits, and four columns are summed at once in the
// 16-bit elements of a word. Rows it covers whole are first counted eight
// pixels at a time in the byte lanes of a word. Then the output pixels are
// walked from left to right with the white units so far: at a point q * m + r
// units along, m times the sum of columns 0 to q - 1, plus r times column q's;
// each pixel's white is the difference between its end and its start.
// Allocates nothing; its sums take about 14 KB of stack.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cut/cut_format.h"
#include "cutload.h"
#include "lib/row_step.h"

using namespace cutload::core;
using cutload::lib::RowStepFits;

namespace {

// Where the 16-bit element e (0 to 3) of four consecutive column sums lies in
// the word that holds them in memory.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int ElementShift(int element) { return 16 * (3 - element); }
#else
constexpr int ElementShift(int element) { return 16 * element; }
#endif

// Four pixels (a byte's high or low half, the leftmost in its top bit) as a
// word of column sums: element e is 1 when pixel e is white.
struct NibbleElements {
    uint64_t words[16];
    constexpr NibbleElements() : words() {
        for (int value = 0; value < 16; ++value)
            for (int pixel = 0; pixel < 4; ++pixel)
                if ((value & (8 >> pixel)) != 0) words[value] |= uint64_t{1} << ElementShift(pixel);
    }
};
constexpr NibbleElements kNibbleElements;

// The eight pixels of a byte value as byte lanes: pixel p (p = 0 the byte's
// top bit) counts in the low byte of element p for p < 4 and in the high byte
// of element p - 4 after, so that the low bytes become the sums of pixels 0 to
// 3 and the high bytes those of pixels 4 to 7 with a mask and a shift.
struct ByteLanes {
    uint64_t lanes[256];
    constexpr ByteLanes() : lanes() {
        for (int value = 0; value < 256; ++value)
            for (int pixel = 0; pixel < 8; ++pixel)
                if ((value & (0x80 >> pixel)) != 0)
                    lanes[value] |= uint64_t{1} << (ElementShift(pixel % 4) + (pixel < 4 ? 0 : 8));
    }
};
constexpr ByteLanes kByteLanes;
constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFu;
// A lane holds a count of at most 255 rows.
constexpr uint32_t kLaneRows = 255;

// The source pixels along one axis that output pixel j covers, for j = 0, 1,
// ... in turn, without a division per pixel: `first` to `last`, of which it
// covers `firstCover` and `lastCover` units and all m units of those between
// (n units of `first` when first == last).
class AxisSpan {
public:
    AxisSpan(uint64_t sourcePixels, uint64_t outPixels)
        : n_(sourcePixels), m_(outPixels), whole_(sourcePixels / outPixels), rest_(sourcePixels % outPixels) {}

    // Moves on to the next output pixel; the first call gives pixel 0.
    void Next() {
        first = nextPixel_;
        const uint64_t startOffset = nextOffset_;  // units into `first` where the span starts
        nextPixel_ += whole_;
        nextOffset_ += rest_;
        if (nextOffset_ >= m_) {
            nextOffset_ -= m_;
            ++nextPixel_;
        }
        // The span ends `nextOffset_` units into `nextPixel_`: at its start
        // when that is 0, so the last pixel covered is the one before.
        last = nextOffset_ == 0 ? nextPixel_ - 1 : nextPixel_;
        if (first == last) {
            firstCover = lastCover = n_;
        } else {
            firstCover = m_ - startOffset;
            lastCover = nextOffset_ == 0 ? m_ : nextOffset_;
        }
    }
    uint64_t units() const { return m_; }  // of a source pixel

    uint64_t first = 0, last = 0;
    uint64_t firstCover = 0, lastCover = 0;

private:
    uint64_t n_, m_, whole_, rest_;
    uint64_t nextPixel_ = 0, nextOffset_ = 0;
};

// The white units down each source column of one output row.
struct ColumnSums {
    size_t rowBytes;
    uint64_t rowUnits;                      // the weight of a row the output row covers whole
    // Every pixel of the rows' bytes, the bits past the width too, and one
    // more that the walk across reads at the right edge, times 0.
    uint16_t sums[CUTLOAD_MAX_WIDTH + 1];
    uint64_t lanes[CUTLOAD_MAX_ROW_BYTES];  // whole rows' white pixels, 8 columns a word
    uint32_t laneRows = 0;                  // rows counted in the lanes
    // before[x]: the sum of columns 0 to x - 1, at most width * height < 2^27.
    uint32_t before[CUTLOAD_MAX_WIDTH + 1];

    void SumUp(uint32_t width) {
        uint32_t sum = 0, x = 0;
        for (; x + 4 <= width; x += 4) {
            before[x] = sum;
            before[x + 1] = sum += sums[x];
            before[x + 2] = sum += sums[x + 1];
            before[x + 3] = sum += sums[x + 2];
            sum += sums[x + 3];
        }
        for (; x < width; ++x) {
            before[x] = sum;
            sum += sums[x];
        }
        before[width] = sum;
    }

    void Begin() { std::memset(sums, 0, sizeof sums[0] * (8 * rowBytes + 1)); }

    // `count` rows the output row covers whole, `step` bytes apart; four at
    // a time, so that each lane is loaded and stored once for four rows.
    void AddWholeRows(const uint8_t* first, uint64_t count, ptrdiff_t step) {
        for (uint64_t done = 0; done < count;) {
            if (laneRows + 4 > kLaneRows) EmptyLanes();
            if (laneRows == 0) std::memset(lanes, 0, sizeof lanes[0] * rowBytes);
            const uint8_t* row = first + static_cast<ptrdiff_t>(done) * step;
            if (count - done >= 4) {
                const uint8_t *second = row + step, *third = second + step, *fourth = third + step;
                for (size_t i = 0; i < rowBytes; ++i)
                    lanes[i] += kByteLanes.lanes[row[i]] + kByteLanes.lanes[second[i]] +
                                kByteLanes.lanes[third[i]] + kByteLanes.lanes[fourth[i]];
                laneRows += 4;
                done += 4;
            } else {
                for (size_t i = 0; i < rowBytes; ++i) lanes[i] += kByteLanes.lanes[row[i]];
                ++laneRows;
                ++done;
            }
        }
    }

    // A row of which the output row covers `units` units.
    void AddPartOfRow(const uint8_t* row, uint64_t units) {
        for (size_t i = 0; i < rowBytes; ++i) {
            uint64_t left, right;
            std::memcpy(&left, sums + 8 * i, sizeof left);
            std::memcpy(&right, sums + 8 * i + 4, sizeof right);
            left += kNibbleElements.words[row[i] >> 4] * units;
            right += kNibbleElements.words[row[i] & 15] * units;
            std::memcpy(sums + 8 * i, &left, sizeof left);
            std::memcpy(sums + 8 * i + 4, &right, sizeof right);
        }
    }

    // Moves the lanes' counts, times the weight of a whole row, into the sums.
    void EmptyLanes() {
        if (laneRows == 0) return;
        for (size_t i = 0; i < rowBytes; ++i) {
            uint64_t left, right;
            std::memcpy(&left, sums + 8 * i, sizeof left);
            std::memcpy(&right, sums + 8 * i + 4, sizeof right);
            left += (lanes[i] & kLowBytes) * rowUnits;
            right += ((lanes[i] >> 8) & kLowBytes) * rowUnits;
            std::memcpy(sums + 8 * i, &left, sizeof left);
            std::memcpy(sums + 8 * i + 4, &right, sizeof right);
        }
        laneRows = 0;
    }
};

}  // namespace

extern "C" cutload_status cutload_scale_to_grey(const void* first_row, ptrdiff_t row_step, uint32_t width,
                                                uint32_t height, void* first_out_row, ptrdiff_t out_row_step,
                                                uint32_t out_width, uint32_t out_height) {
    if (width > kCutMaxWidth) return CUTLOAD_TOO_WIDE;
    if (height > kCutMaxHeight) return CUTLOAD_TOO_TALL;
    if (width == 0 || height == 0 || out_width == 0 || out_height == 0) return CUTLOAD_EMPTY;
    const uint32_t rowBytes = static_cast<uint32_t>(CutRowBytes(width));
    if (first_row == nullptr || first_out_row == nullptr) return CUTLOAD_INVALID_ARGUMENT;
    if (!RowStepFits(row_step, rowBytes, height) || !RowStepFits(out_row_step, out_width, out_height))
        return CUTLOAD_INVALID_ARGUMENT;

    const uint8_t* source = static_cast<const uint8_t*>(first_row);
    uint8_t* const firstOut = static_cast<uint8_t*>(first_out_row);
    // An output pixel covers width * height < 2^27 square units, and a grey
    // is floor((255 * white + area / 2) / area), a quotient below 256 of a
    // numerator below 2^35. The numerator times 1 / area made larger by
    // 2^-40, truncated, is that quotient exactly: the three roundings on the
    // way (2^-53 each, relative) cannot undo the 2^-40, so a whole quotient
    // is never truncated below itself, and one short of the next whole
    // number (by 1 / area at the least, 2^-27) is raised by less than
    // 256 * 2^-39 = 2^-31.
    const uint64_t area = uint64_t{width} * height;
    const double byArea = (1.0 / static_cast<double>(area)) * (1.0 + 0x1p-40);
    const uint64_t columnUnits = out_width;  // of a source column
    const uint64_t columnsWhole = width / out_width, columnsRest = width % out_width;

    ColumnSums columns;
    columns.rowBytes = rowBytes;
    columns.rowUnits = out_height;
    AxisSpan rows(height, out_height);
    for (uint32_t y = 0; y < out_height; ++y) {
        rows.Next();
        columns.Begin();
        // The first and the last row may be covered in part, the rows between whole.
        uint64_t wholeFirst = rows.first, wholeEnd = rows.last + 1;
        if (rows.firstCover != rows.units()) {
            columns.AddPartOfRow(source + static_cast<ptrdiff_t>(rows.first) * row_step, rows.firstCover);
            ++wholeFirst;
        }
        if (rows.last != rows.first && rows.lastCover != rows.units()) {
            columns.AddPartOfRow(source + static_cast<ptrdiff_t>(rows.last) * row_step, rows.lastCover);
            --wholeEnd;
        }
        if (wholeFirst < wholeEnd)
            columns.AddWholeRows(source + static_cast<ptrdiff_t>(wholeFirst) * row_step, wholeEnd - wholeFirst, row_step);
        columns.EmptyLanes();

        // The white units from the row's left edge to the end of each output
        // pixel in turn, which lies `offset` units into source column `column`.
        columns.SumUp(width);
        const uint32_t* before = columns.before;
        const uint16_t* sums = columns.sums;
        uint8_t* out = firstOut + static_cast<ptrdiff_t>(y) * out_row_step;
        uint64_t column = 0, offset = 0, whiteBefore = 0;
        for (uint32_t x = 0; x < out_width; ++x) {
            column += columnsWhole;
            offset += columnsRest;
            if (offset >= columnUnits) {
                offset -= columnUnits;
                ++column;
            }
            // At the row's right edge `offset` is 0 and sums[width] counts nothing.
            const uint64_t whiteUpTo = columnUnits * before[column] + offset * sums[column];
            const uint64_t white = whiteUpTo - whiteBefore;
            whiteBefore = whiteUpTo;
            const double numerator = static_cast<double>(static_cast<int64_t>(255 * white + area / 2));
            out[x] = static_cast<uint8_t>(static_cast<uint32_t>(numerator * byArea));
        }
    }
    return CUTLOAD_OK;
}
