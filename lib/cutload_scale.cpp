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
// Columns first: for each output row, the source rows it covers are summed
// down every source column, each row weighted by the units of it the output
// row covers (rows it covers whole are counted eight pixels at a time, in the
// byte lanes of a word); then each output pixel adds up the column sums
// across its span, weighted the same way, and divides once.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cut/cut_format.h"
#include "cutload.h"
#include "lib/row_step.h"

namespace {

// The eight pixels of a byte value as the byte lanes of a word: lane k
// (bits 8k to 8k + 7) is 1 when pixel k, k = 0 the byte's top bit, is white.
struct ByteLanes {
    uint64_t lanes[256];
    constexpr ByteLanes() : lanes() {
        for (int value = 0; value < 256; ++value)
            for (int pixel = 0; pixel < 8; ++pixel)
                if ((value & (0x80 >> pixel)) != 0) lanes[value] |= uint64_t{1} << (8 * pixel);
    }
};
constexpr ByteLanes kByteLanes;

// A lane holds a count of at most 255 rows.
constexpr uint32_t kLaneRows = 255;

// The source pixels output pixel j covers along one axis, for j = 0, 1, ...
// in turn, without a division per pixel: `first` to `last`, of which it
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

// The white pixels of the rows an output row covers whole, counted down each
// column in byte lanes, and the weighted sums they go into.
struct ColumnSums {
    uint32_t width;
    uint64_t rowUnits;                             // the weight of a whole row
    uint32_t sums[CUTLOAD_MAX_WIDTH];              // white units down each column
    uint64_t lanes[CUTLOAD_MAX_WIDTH / 8];         // whole rows' white pixels, 8 columns a word
    uint32_t laneRows = 0;                         // rows counted in the lanes

    void Begin() {
        std::memset(sums, 0, sizeof sums[0] * width);
    }
    void AddWholeRow(const uint8_t* row, size_t rowBytes) {
        if (laneRows == 0) std::memset(lanes, 0, sizeof lanes[0] * rowBytes);
        for (size_t i = 0; i < rowBytes; ++i) lanes[i] += kByteLanes.lanes[row[i]];
        if (++laneRows == kLaneRows) EmptyLanes();
    }
    void AddPartOfRow(const uint8_t* row, uint32_t units) {
        for (uint32_t x = 0; x < width; ++x) sums[x] += ((row[x >> 3] >> (7 - (x & 7))) & 1u) * units;
    }
    // Moves the lanes' counts into the sums; the bits past the width stay behind.
    void EmptyLanes() {
        if (laneRows == 0) return;
        const uint32_t weight = static_cast<uint32_t>(rowUnits);
        for (uint32_t x = 0; x < width; ++x)
            sums[x] += weight * static_cast<uint32_t>((lanes[x >> 3] >> (8 * (x & 7))) & 0xFF);
        laneRows = 0;
    }
};

// floor(numerator / divisor) for numerators below 2^35 and divisors below
// 2^28, by a multiplication: the estimate is off by one at the most, and is
// put right.
struct ExactDivision {
    uint64_t divisor;
    double inverse;
    explicit ExactDivision(uint64_t by) : divisor(by), inverse(1.0 / static_cast<double>(by)) {}
    uint32_t Of(uint64_t numerator) const {
        uint64_t quotient = static_cast<uint32_t>(static_cast<double>(numerator) * inverse);
        if (quotient * divisor > numerator) {
            --quotient;
        } else if ((quotient + 1) * divisor <= numerator) {
            ++quotient;
        }
        return static_cast<uint32_t>(quotient);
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
    // width * height < 2^27: the white units of one output pixel, times 255, stay below 2^35.
    const uint64_t area = uint64_t{width} * height;
    const ExactDivision byArea(area);
    ColumnSums columns;
    columns.width = width;
    columns.rowUnits = out_height;
    AxisSpan rows(height, out_height);
    for (uint32_t y = 0; y < out_height; ++y) {
        rows.Next();
        columns.Begin();
        for (uint64_t r = rows.first; r <= rows.last; ++r) {
            const uint64_t cover = r == rows.first ? rows.firstCover : r == rows.last ? rows.lastCover : rows.units();
            const uint8_t* row = source + static_cast<ptrdiff_t>(r) * row_step;
            if (cover == rows.units()) {
                columns.AddWholeRow(row, rowBytes);
            } else {
                columns.AddPartOfRow(row, static_cast<uint32_t>(cover));
            }
        }
        columns.EmptyLanes();

        uint8_t* out = firstOut + static_cast<ptrdiff_t>(y) * out_row_step;
        AxisSpan pixels(width, out_width);
        for (uint32_t x = 0; x < out_width; ++x) {
            pixels.Next();
            const uint32_t* sums = columns.sums;
            uint64_t white;
            if (pixels.first == pixels.last) {
                white = pixels.firstCover * sums[pixels.first];
            } else {
                uint64_t inside = 0;
                for (uint64_t i = pixels.first + 1; i < pixels.last; ++i) inside += sums[i];
                white = pixels.firstCover * sums[pixels.first] + pixels.units() * inside +
                        pixels.lastCover * sums[pixels.last];
            }
            out[x] = static_cast<uint8_t>(byArea.Of(255 * white + area / 2));
        }
    }
    return CUTLOAD_OK;
}
