#include "bench/bench_pictures.h"

#include "bench/seeded_generator.h"

#include <algorithm>

#include "cut/cut_encode.h"
#include "cutload.h"
#include "cut/cut_format.h"
#include "dib/dib_layout.h"

namespace {

using Generator = SeededGenerator;

// Changes `changes` distinct bytes of the row, each by a non-zero XOR.
void ChangeBytes(Generator* generator, uint8_t* row, size_t rowBytes, uint32_t changes) {
    uint8_t order[kCutRowBufferSize];
    for (size_t i = 0; i < rowBytes; ++i) order[i] = static_cast<uint8_t>(i);
    for (uint32_t n = 0; n < changes; ++n) {  // the first `changes` of a random order
        const size_t pick = n + generator->Below(static_cast<uint32_t>(rowBytes - n));
        const uint8_t at = order[pick];
        order[pick] = order[n];
        order[n] = at;
        row[at] ^= generator->NonZeroByte();
    }
}

}  // namespace

BenchPicture MakeBenchPicture(BenchPictureKind kind) {
    const bool dense = kind == BenchPictureKind::kDense;
    BenchPicture picture{dense ? "dense" : "sparse", kBenchWidth, kBenchHeight, {}, {}};
    const size_t rowBytes = static_cast<size_t>(CutRowBytes(kBenchWidth));
    picture.rows.assign(rowBytes * kBenchHeight, 0);
    Generator generator{dense ? 0xD1CEu : 0x5A45u};
    for (uint32_t r = 0; r < kBenchHeight; ++r) {
        uint8_t* row = picture.rows.data() + r * rowBytes;
        if (r > 0) std::copy(row - rowBytes, row, row);
        if (dense) {
            ChangeBytes(&generator, row, rowBytes, 190 + generator.Below(21));
        } else if (r == 0 || generator.Below(8) == 0) {
            ChangeBytes(&generator, row, rowBytes, 1 + generator.Below(8));
        }
    }
    picture.cut.resize(cutload_encode_bound(kBenchWidth, kBenchHeight));
    size_t size = 0;
    cutload_encode(kBenchWidth, kBenchHeight, picture.rows.data(), static_cast<ptrdiff_t>(rowBytes),
                   picture.cut.data(), picture.cut.size(), &size, nullptr);
    picture.cut.resize(size);
    return picture;
}

size_t BenchOutputBytes(const BenchPicture& picture) {
    return DibStride(picture.width) * picture.height;
}

uint64_t BenchChecksum(const uint8_t* bytes, size_t size) {
    uint64_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum = sum * 31 + bytes[i];
    return sum;
}
