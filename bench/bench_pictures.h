// The benchmark pictures, 2048 x 8192, made by our encoder from rows drawn by
// a small seeded generator, so the native and the Windows benchmark programs
// decode the very same bytes.
//   dense:  every row differs from the one above in about 200 of its 256 bytes,
//           like a dithered photograph (a record holds at most 222 literals);
//   sparse: line art, 7 rows in 8 repeat the row above (records of length 1),
//           the others change a few bytes;
//   small:  the same line art on a 1024 x 768 page, one of a folder of small
//           pictures a viewer opens one after another.
#ifndef BENCH_BENCH_PICTURES_H
#define BENCH_BENCH_PICTURES_H

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kBenchWidth = 2048;
constexpr uint32_t kBenchHeight = 8192;

enum class BenchPictureKind { kDense, kSparse, kSmall };

struct BenchPicture {
    const char* name;           // "dense", "sparse" or "small"
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> rows;  // top-down, CutRowBytes(width) bytes each
    std::vector<uint8_t> cut;   // the CUT data
};

// Empty `cut` when the encoder refused the rows (it never should).
BenchPicture MakeBenchPicture(BenchPictureKind kind);

// Bytes the decode writes: the DIB's height x stride.
size_t BenchOutputBytes(const BenchPicture& picture);

// Sums the bytes: a cheap way to check that two decodes gave the same picture.
uint64_t BenchChecksum(const uint8_t* bytes, size_t size);

// The streaming floor of a decode: every byte of the input read once (folded
// into one word, so that no read can be left out) and every byte of the
// output written once. No decode can do less.
void StreamInputToOutput(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize);

#endif
