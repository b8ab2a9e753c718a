/*
 * Draws each picture as packed rows, where a row starts as a copy of the one above and then has
 * some distinct bytes changed, and passes the rows to the encoder. The pictures depend on the
 * order of the generator's draws, so adding, dropping or moving one changes the data being timed.
 * The remaining functions serve the timing: the output size, a checksum of decoded bits, and a
 * pass that reads all input and fills the output with a value derived from it.
 */
#include "bench/bench_pictures.h"

#include "bench/seeded_generator.h"

#include <algorithm>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

#include "cut/cut_encode.h"
#include "cutload.h"
#include "cut/cut_format.h"
#include "dib/dib_layout.h"

using namespace cutload::core;

namespace {

using Generator = SeededGenerator;

// Changes `changes` distinct bytes of the row, each by a non-zero XOR.
void ChangeBytes(Generator* generator, uint8_t* row, size_t rowBytes, uint32_t changes) {
    // An index fits in uint8_t because the widest row here has 2048 / 8 = 256 bytes, numbered 0 to
    // 255.
    uint8_t order[kCutRowBufferSize];
    for (size_t i = 0; i < rowBytes; ++i) order[i] = static_cast<uint8_t>(i);
    for (uint32_t n = 0; n < changes; ++n) {  // the first `changes` of a random order
        // Swapping the pick into place n keeps it out of later draws, so no byte is changed twice
        // and no change can undo another. `changes` must not exceed rowBytes.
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
    const bool small = kind == BenchPictureKind::kSmall;
    const uint32_t width = small ? 1024 : kBenchWidth;
    const uint32_t height = small ? 768 : kBenchHeight;
    BenchPicture picture{dense ? "dense" : small ? "small" : "sparse", width, height, {}, {}};
    const size_t rowBytes = CutRowBytes(width);
    picture.rows.assign(rowBytes * height, 0);
    Generator generator{dense ? 0xD1CEu : 0x5A45u};
    for (uint32_t r = 0; r < height; ++r) {
        uint8_t* row = picture.rows.data() + r * rowBytes;
        if (r > 0) std::copy(row - rowBytes, row, row);
        if (dense) {
            // 190 to 210 changes, which stays under the 222 literals a record can hold.
            ChangeBytes(&generator, row, rowBytes, 190 + generator.Below(21));
        } else if (r == 0 || generator.Below(8) == 0) {
            ChangeBytes(&generator, row, rowBytes, 1 + generator.Below(8));
        }
    }
    picture.cut.resize(cutload_encode_bound(width, height));
    size_t size = 0;
    cutload_encode(width, height, picture.rows.data(), static_cast<ptrdiff_t>(rowBytes), picture.cut.data(),
                   picture.cut.size(), &size, nullptr);
    picture.cut.resize(size);
    return picture;
}

size_t BenchOutputBytes(const BenchPicture& picture) {
    return DibStride(picture.width) * picture.height;
}

uint64_t BenchChecksum(const uint8_t* bytes, size_t size) {
    uint64_t sum = 0;
    // The multiplication makes the order count: bytes 1, 2 give 33, bytes 2, 1 give 63. Overflow
    // simply wraps.
    for (size_t i = 0; i < size; ++i) sum = sum * 31 + bytes[i];
    return sum;
}

namespace {

// XOR of the input's 8-byte words, with eight of them in flight, so that the
// fold runs at the speed the memory gives.
uint64_t FoldWords(const uint8_t* input, size_t size) {
    uint64_t folded[8] = {};
    size_t i = 0;
    // i never passes size, so the subtraction cannot wrap.
    for (; size - i >= 64; i += 64) {
        for (int k = 0; k < 8; ++k) {
            uint64_t word;
            std::memcpy(&word, input + i + 8 * k, 8);
            folded[k] ^= word;
        }
    }
    uint64_t all = 0;
    for (int k = 0; k < 8; ++k) all ^= folded[k];
    for (; i < size; ++i) all ^= input[i];
    return all;
}

#if defined(__i386__) || defined(__x86_64__)
// The same 64 bytes a step in two 32-byte registers, where the CPU has AVX2.
__attribute__((target("avx2"))) uint64_t FoldWordsWithAvx2(const uint8_t* input, size_t size) {
    __m256i first = _mm256_setzero_si256(), second = first;
    size_t i = 0;
    for (; size - i >= 64; i += 64) {
        first = _mm256_xor_si256(first, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input + i)));
        second = _mm256_xor_si256(second, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input + i + 32)));
    }
    uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), _mm256_xor_si256(first, second));
    // XOR ignores order, so the four lanes and the tail of under 64 bytes give the same value as
    // FoldWords over the whole input.
    return lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3] ^ FoldWords(input + i, size - i);
}
#endif

}  // namespace

void StreamInputToOutput(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize) {
#if defined(__i386__) || defined(__x86_64__)
    uint64_t folded = __builtin_cpu_supports("avx2") ? FoldWordsWithAvx2(input, inputSize) : FoldWords(input, inputSize);
#else
    uint64_t folded = FoldWords(input, inputSize);
#endif
    // For example, 0x12 in the top byte moves to bits 24-31, then 8-15, then 0-7, and so reaches
    // the fill byte.
    folded ^= folded >> 32;  // every input bit reaches the byte that fills the output
    folded ^= folded >> 16;
    folded ^= folded >> 8;
    std::memset(output, static_cast<int>(folded & 0xFF), outputSize);
}
