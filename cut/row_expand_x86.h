// The shuffle expansion of flag bytes into difference bytes, and the shuffle
// counts of flag bits, shared by the SSSE3, AVX2 and AVX-512 row code paths.
// Each function is compiled for SSSE3 (the 32-byte counter for AVX2) and
// inlines into the paths' functions; only code that has checked the CPU may
// call them.
#ifndef CUT_ROW_EXPAND_X86_H
#define CUT_ROW_EXPAND_X86_H

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "cut/row_decoders.h"
#include "cut/row_expand_tables.h"

namespace cutload::core {

// 16 difference bytes from two flag bytes, and the literal cursor moved past
// both groups' literals. One 16-byte load holds both groups' literals (at
// most 8 each); each flag byte picks a shuffle, the second one's moved up by
// the first group's count, and one pshufb places them all and zeroes the rest.
// (The flag bytes and counts are size_t, so that the table offsets fold into
// the addressing: unsigned arithmetic in 32 bits would have to be done apart.)
__attribute__((target("ssse3"))) inline __m128i ExpandFlagPair(const uint8_t*& literal, size_t first,
                                                              size_t second) {
    const RowExpandTables& tables = kRowExpandTables;
    const size_t firstCount = tables.literalCount[first];
    const __m128i literals = _mm_loadu_si128(reinterpret_cast<const __m128i*>(literal));
    literal += firstCount + tables.literalCount[second];
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tables.shuffle[first]));
    const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tables.shuffle[second]));
    const __m128i offset = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.secondGroupOffset[firstCount]));
    return _mm_shuffle_epi8(literals, _mm_add_epi8(_mm_unpacklo_epi64(low, high), offset));
}

// The row from byte `at` on, 16 bytes (two flag bytes) a step, then the last
// rowBytes % 16: destination = previousRow XOR the difference. `literal` is
// where the literals of flag byte at / 8 begin.
__attribute__((target("ssse3"))) inline void DecodeRowPairsFrom(size_t at, const uint8_t* flags,
                                                               const uint8_t* literal, size_t rowBytes,
                                                               const uint8_t* previousRow, uint8_t* destination) {
    for (; rowBytes - at >= 16; at += 16) {
        const __m128i difference = ExpandFlagPair(literal, flags[at / 8], flags[at / 8 + 1]);
        const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previousRow + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + at), _mm_xor_si128(above, difference));
    }
    if (at == rowBytes) return;
    // One or two groups left. With one, the second flag read is the first
    // literal (inside the read window); its bytes land past rowBytes, unused.
    uint8_t difference[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(difference), ExpandFlagPair(literal, flags[at / 8], flags[at / 8 + 1]));
    XorRowTail(previousRow + at, difference, rowBytes - at, destination + at);
}

// destination = previousRow from byte `at` on, 16 bytes a step, then the rest.
__attribute__((target("ssse3"))) inline void CopyRowFrom(size_t at, const uint8_t* previousRow, size_t rowBytes,
                                                        uint8_t* destination) {
    for (; rowBytes - at >= 16; at += 16) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previousRow + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + at), row);
    }
    CopyRowTail(previousRow + at, rowBytes - at, destination + at);
}

// The bits set in each byte of `bytes`, bytewise, by a shuffle of nibble counts.
__attribute__((target("ssse3"))) inline __m128i BitsPerByte(__m128i bytes) {
    const __m128i nibbleBits = _mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_shuffle_epi8(nibbleBits, _mm_and_si128(bytes, lowNibbles));
    const __m128i high = _mm_shuffle_epi8(nibbleBits, _mm_and_si128(_mm_srli_epi16(bytes, 4), lowNibbles));
    return _mm_add_epi8(low, high);
}

// Set bits in count (0 to 32) bytes; reads 32 bytes from `bytes` and ignores
// those from count on.
__attribute__((target("ssse3"))) inline size_t CountFlagBitsSsse3(const uint8_t* bytes, size_t count) {
    const __m128i firstIndices = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i counted = _mm_set1_epi8(static_cast<char>(count));
    const __m128i firstMask = _mm_cmpgt_epi8(counted, firstIndices);
    const __m128i secondMask = _mm_cmpgt_epi8(counted, _mm_add_epi8(firstIndices, _mm_set1_epi8(16)));
    const __m128i first = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), firstMask);
    const __m128i second = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16)), secondMask);
    const __m128i sums = _mm_sad_epu8(_mm_add_epi8(BitsPerByte(first), BitsPerByte(second)), _mm_setzero_si128());
    return static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
}

// Set bits in count (0 to 32) bytes with 32-byte shuffles, for the AVX2 and
// AVX-512 paths; reads 32 bytes from `flags` and ignores those from count on.
__attribute__((target("avx2"))) inline size_t CountFlagBitsAvx2(const uint8_t* flags, size_t count) {
    const __m256i indices = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                             19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i nibbleBits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                                0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i lowNibbles = _mm256_set1_epi8(0x0F);
    const __m256i mask = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(count)), indices);
    const __m256i bytes = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(flags)), mask);
    const __m256i bits =
        _mm256_add_epi8(_mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(bytes, lowNibbles)),
                        _mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowNibbles)));
    const __m256i sums = _mm256_sad_epu8(bits, _mm256_setzero_si256());
    const __m128i pairs = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<size_t>(_mm_cvtsi128_si32(pairs)) + static_cast<size_t>(_mm_extract_epi16(pairs, 4));
}

}  // namespace cutload::core

#endif

#endif
