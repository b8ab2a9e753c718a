// The row decode for x86 CPUs with SSSE3: each flag byte picks a shuffle that
// spreads its literals over 8 difference bytes and zeroes the rest; two
// groups make 16 bytes, XORed into the previous row and stored at once.
// Compiled for SSSE3 function by function: the caller checks the CPU first.
#include <cstring>

#include "cut/fast_row_decode.h"
#include "cut/row_expand_tables.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

namespace {

__attribute__((target("ssse3"))) inline __m128i ExpandGroup(const uint8_t* literal, unsigned flag) {
    const __m128i literals = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(literal));
    const __m128i shuffle =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kRowExpandTables.shuffle[flag]));
    return _mm_shuffle_epi8(literals, shuffle);
}

}  // namespace

__attribute__((target("ssse3"))) void DecodeRowWithSsse3(const uint8_t* record, int32_t flagCount,
                                                         int32_t rowBytes, RowDecodeState* state,
                                                         uint8_t* destination) {
    uint8_t* const previousRow = state->previousRow;
    const uint8_t* flags = record + 1;
    const uint8_t* literal = record + 1 + flagCount;
    // Whole blocks of 16 go straight to the destination; the rest after the loop.
    const int32_t directBytes = rowBytes & ~15;
    int32_t k = 0;
    for (; k + 2 <= flagCount; k += 2) {
        const unsigned first = flags[k];
        const unsigned second = flags[k + 1];
        __m128i* previous = reinterpret_cast<__m128i*>(previousRow + 8 * k);
        __m128i row = _mm_loadu_si128(previous);
        if ((first | second) != 0) {  // line art leaves most groups of a row unchanged
            // Loads of 8 literal bytes: inside the record or its read slack.
            const __m128i low = ExpandGroup(literal, first);
            literal += kRowExpandTables.literalCount[first];
            const __m128i high = ExpandGroup(literal, second);
            literal += kRowExpandTables.literalCount[second];
            row = _mm_xor_si128(row, _mm_unpacklo_epi64(low, high));
            _mm_storeu_si128(previous, row);
        }
        if (8 * k < directBytes) _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 8 * k), row);
    }
    if (k < flagCount) {  // an odd last group: it lies beyond directBytes
        __m128i* previous = reinterpret_cast<__m128i*>(previousRow + 8 * k);
        const __m128i row = _mm_xor_si128(_mm_loadl_epi64(previous), ExpandGroup(literal, flags[k]));
        _mm_storel_epi64(previous, row);
    }
    std::memcpy(destination + directBytes, previousRow + directBytes,
                static_cast<size_t>(rowBytes - directBytes));
}

__attribute__((target("ssse3"))) void CopyRowWithSsse3(const uint8_t* previousRow, int32_t rowBytes,
                                                       uint8_t* destination) {
    const int32_t directBytes = rowBytes & ~15;
    for (int32_t i = 0; i < directBytes; i += 16) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previousRow + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), row);
    }
    std::memcpy(destination + directBytes, previousRow + directBytes,
                static_cast<size_t>(rowBytes - directBytes));
}

#else

// No such CPU: RowCodePathRuns never offers this path.
void DecodeRowWithSsse3(const uint8_t* record, int32_t flagCount, int32_t rowBytes,
                        RowDecodeState* state, uint8_t* destination) {
    DecodeRowWithTable(record, flagCount, rowBytes, state, destination);
}

void CopyRowWithSsse3(const uint8_t* previousRow, int32_t rowBytes, uint8_t* destination) {
    CopyRowWithTable(previousRow, rowBytes, destination);
}

#endif
