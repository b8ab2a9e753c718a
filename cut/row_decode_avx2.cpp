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
    // The order of these two calls matters: the first moves literal past its own two groups, and
    // the second starts reading its literals from there.
    const __m128i low = ExpandFlagPair(literal, flags[0], flags[1]);
    const __m128i high = ExpandFlagPair(literal, flags[2], flags[3]);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Stateless row code handed to DecodeRowsWith as a template argument; the loop calls CountSetBits
// while checking a record, then DecodeRow or CopyRow according to its length byte.
struct Avx2RowCode {
    __attribute__((target("avx2"))) static size_t CountSetBits(const uint8_t* flags, size_t count) {
        const __m256i indices = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                                 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
        // The table appears twice because the 256-bit byte shuffle looks up within each 128-bit
        // half separately.
        const __m256i nibbleBits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                                    0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
        const __m256i lowNibbles = _mm256_set1_epi8(0x0F);
        // Byte i becomes 0xFF where i < count, so a count of 3 keeps bytes 0 to 2 and a count of 0
        // keeps none. The comparison is signed, which suits counts up to 32.
        const __m256i mask = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(count)), indices);
        const __m256i bytes = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(flags)), mask);
        // The shift works on 16-bit units and drags in bits from the neighbouring byte, so the
        // nibble mask must follow it. For 0xB7 the low nibble 7 gives 3 and the high nibble 0xB
        // gives 3, together 6.
        const __m256i bits =
            _mm256_add_epi8(_mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(bytes, lowNibbles)),
                            _mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowNibbles)));
        // Adds up each run of 8 byte counts into its own 64-bit sum, at most 64; the two halves
        // are then added, and the result is read from 16-bit lanes 0 and 4.
        const __m256i sums = _mm256_sad_epu8(bits, _mm256_setzero_si256());
        const __m128i pairs = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return static_cast<size_t>(_mm_cvtsi128_si32(pairs)) + static_cast<size_t>(_mm_extract_epi16(pairs, 4));
    }

    __attribute__((target("avx2"))) static void DecodeRow(const uint8_t* record, size_t flagCount, size_t rowBytes,
                                                          const uint8_t* previousRow, uint8_t* destination) {
        const uint8_t* const flags = record + 1;
        const uint8_t* literal = record + 1 + flagCount;
        size_t at = 0;
        // Each turn uses 8 flag bytes. at never passes rowBytes, so the unsigned subtraction
        // cannot wrap. A 100-byte row takes one turn here and leaves 36 bytes.
        for (; rowBytes - at >= 64; at += 64) {
            const __m256i first = ExpandFlagQuad(literal, flags + at / 8);
            const __m256i second = ExpandFlagQuad(literal, flags + at / 8 + 4);
            const __m256i* above = reinterpret_cast<const __m256i*>(previousRow + at);
            __m256i* row = reinterpret_cast<__m256i*>(destination + at);
            _mm256_storeu_si256(row, _mm256_xor_si256(_mm256_loadu_si256(above), first));
            _mm256_storeu_si256(row + 1, _mm256_xor_si256(_mm256_loadu_si256(above + 1), second));
        }
        // literal already stands at the literals of flag byte at / 8, as this call requires.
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
        // Fewer than 64 bytes remain, so one 32-byte step is enough: of 100 bytes, 64 and 32 are
        // copied and 4 are left for CopyRowFrom.
        if (rowBytes - at >= 32) {
            const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(previousRow + at));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + at), row);
            at += 32;
        }
        CopyRowFrom(at, previousRow, rowBytes, destination);
    }
};

}  // namespace

// Flattening pulls the shared loop and the SSSE3 helpers into this one function, where they are
// compiled with AVX2 enabled.
__attribute__((target("avx2"), flatten)) bool DecodeRowsWithAvx2(const uint8_t* records, const uint8_t* end,
                                                                 CutHeader header, uint8_t* firstRow,
                                                                 ptrdiff_t rowStep, CutDecodeFailure* failure) {
    return DecodeRowsWith<Avx2RowCode>(records, end, header, firstRow, rowStep, failure);
}

__attribute__((target("avx2"))) size_t CountSetBitsWithAvx2(const uint8_t* bytes, size_t count) {
    return Avx2RowCode::CountSetBits(bytes, count);
}

}  // namespace cutload::core

#else

namespace cutload::core {

// No such CPU: RowCodePathRuns never offers this path.
bool DecodeRowsWithAvx2(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                        ptrdiff_t rowStep, CutDecodeFailure* failure) {
    // The table path needs no CPU features, so the declared entry still links and decodes here.
    return DecodeRowsWithTable(records, end, header, firstRow, rowStep, failure);
}

size_t CountSetBitsWithAvx2(const uint8_t* bytes, size_t count) { return CountSetBits(bytes, count); }

}  // namespace cutload::core

#endif
