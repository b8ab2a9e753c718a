// The row decode for x86 CPUs with AVX2: the SSSE3 path's pair shuffles
// (cut/row_expand_x86.h), four pairs a step, XORed with the row above and
// stored 32 bytes at a time. Compiled for AVX2 function by function: the
// caller checks the CPU and the operating system's AVX state first.
#include "cut/row_decoders.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "cut/row_expand_x86.h"

namespace cutload::core {

namespace {

// Two pairs of groups, 32 difference bytes.
__attribute__((target("avx2"))) inline __m256i ExpandFlagQuad(const uint8_t*& literal, const uint8_t* flags) {
    // The calls stay in separate statements because they share `literal`: it is passed by
    // reference, and the second pair's literals start where the first pair's end. Swapping them
    // would hand each half the other's bytes.
    const __m128i low = ExpandFlagPair(literal, flags[0], flags[1]);
    const __m128i high = ExpandFlagPair(literal, flags[2], flags[3]);
    // The cast leaves the upper 16 bytes undefined; the insert fills them, so flags[0] and
    // flags[1] govern bytes 0 to 15 and flags[2] and flags[3] bytes 16 to 31.
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The row operations handed to DecodeRowsWith as a template argument, so they are bound at compile
// time rather than through a pointer for each row.
struct Avx2RowCode {
    __attribute__((target("avx2"))) static size_t CountSetBits(const uint8_t* flags, size_t count) {
        return CountFlagBitsAvx2(flags, count);
    }

    __attribute__((target("avx2"))) static void DecodeRow(const uint8_t* record, size_t flagCount, size_t rowBytes,
                                                          const uint8_t* previousRow, uint8_t* destination) {
        const uint8_t* const flags = record + 1;
        const uint8_t* literal = record + 1 + flagCount;
        size_t at = 0;
        // `at` never passes rowBytes, so the unsigned subtraction cannot wrap. With rowBytes 100
        // one step runs, and the remaining 36 bytes go to DecodeRowPairsFrom.
        for (; rowBytes - at >= 64; at += 64) {
            // Each flag byte covers 8 row bytes, so a 64-byte step uses 8 of them: at 64, this
            // call reads flags 8 to 11 and the next 12 to 15.
            const __m256i first = ExpandFlagQuad(literal, flags + at / 8);
            const __m256i second = ExpandFlagQuad(literal, flags + at / 8 + 4);
            const __m256i* above = reinterpret_cast<const __m256i*>(previousRow + at);
            __m256i* row = reinterpret_cast<__m256i*>(destination + at);
            _mm256_storeu_si256(row, _mm256_xor_si256(_mm256_loadu_si256(above), first));
            _mm256_storeu_si256(row + 1, _mm256_xor_si256(_mm256_loadu_si256(above + 1), second));
        }
        // `literal` now points past the literals the whole steps used, so the tail must continue
        // from it and from `at` together.
        DecodeRowPairsFrom(at, flags, literal, rowBytes, previousRow, destination);
    }

    __attribute__((target("avx2"))) static void CopyRow(const uint8_t* previousRow, size_t rowBytes,
                                                        uint8_t* destination) {
        size_t at = 0;
        for (; rowBytes - at >= 64; at += 64) {
            const __m256i* above = reinterpret_cast<const __m256i*>(previousRow + at);
            const __m256i first = _mm256_loadu_si256(above), second = _mm256_loadu_si256(above + 1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + at), first);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + at) + 1, second);
        }
        // Fewer than 64 bytes remain, so one 32-byte copy is enough: a 100-byte row goes as 64,
        // then 32, and leaves 4 to CopyRowFrom.
        if (rowBytes - at >= 32) {
            const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(previousRow + at));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + at), row);
            at += 32;
        }
        CopyRowFrom(at, previousRow, rowBytes, destination);
    }
};

}  // namespace

// `flatten` asks for the shared row loop to be inlined here, under this function's AVX2 target, so
// that the AVX2 row operations can be inlined into it as well.
__attribute__((target("avx2"), flatten)) bool DecodeRowsWithAvx2(const uint8_t* records, const uint8_t* end,
                                                                 CutHeader header, uint8_t* firstRow,
                                                                 ptrdiff_t rowStep, CutDecodeFailure* failure) {
    return DecodeRowsWith<Avx2RowCode>(records, end, header, firstRow, rowStep, failure);
}

__attribute__((target("avx2"))) size_t CountSetBitsWithAvx2(const uint8_t* bytes, size_t count) {
    return CountFlagBitsAvx2(bytes, count);
}

}  // namespace cutload::core

#else

namespace cutload::core {

// No such CPU: RowCodePathRuns never offers this path.
bool DecodeRowsWithAvx2(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                        ptrdiff_t rowStep, CutDecodeFailure* failure) {
    return DecodeRowsWithTable(records, end, header, firstRow, rowStep, failure);
}

size_t CountSetBitsWithAvx2(const uint8_t* bytes, size_t count) { return CountSetBits(bytes, count); }

}  // namespace cutload::core

#endif
