// The row decode for x86 CPUs with SSSE3: each flag byte picks a shuffle that
// spreads its literals over 8 difference bytes and zeroes the rest; two
// groups make 16 bytes, XORed into the previous row and stored at once.
// Compiled for SSSE3 function by function: the caller checks the CPU first.
#include <cstring>

#include "cut/row_decoders.h"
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
    const uint8_t* const flags = record + 1;
    const uint8_t* literal = record + 1 + flagCount;
    // Whole blocks of 16 go straight to the destination, the rest after the
    // loop. One index, counting up to zero from below, addresses flags,
    // previous row and destination, and no branch splits the loop: so i686
    // keeps the literal pointer, the one value carried from group to group,
    // in a register. (A skip of zero flag pairs made GCC keep it in memory.)
    const int32_t directBytes = rowBytes & ~15;
    const int32_t directGroups = directBytes / 8;
    const uint8_t* const directFlagsEnd = flags + directGroups;
    uint8_t* const directPreviousEnd = previousRow + directBytes;
    uint8_t* const directDestinationEnd = destination + directBytes;
    for (int32_t g = -directGroups; g != 0; g += 2) {
        const unsigned first = directFlagsEnd[g];
        const unsigned second = directFlagsEnd[g + 1];
        __m128i* previous = reinterpret_cast<__m128i*>(directPreviousEnd + 8 * g);
        // Loads of 8 literal bytes: inside the record or its read slack.
        const __m128i low = ExpandGroup(literal, first);
        literal += kRowExpandTables.literalCount[first];
        const __m128i high = ExpandGroup(literal, second);
        literal += kRowExpandTables.literalCount[second];
        const __m128i row = _mm_xor_si128(_mm_loadu_si128(previous), _mm_unpacklo_epi64(low, high));
        _mm_storeu_si128(previous, row);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(directDestinationEnd + 8 * g), row);
    }
    // At most two groups are left (rowBytes - directBytes < 16); they update
    // the previous row, from which the last bytes are copied.
    for (int32_t k = directGroups; k != flagCount; ++k) {
        __m128i* group = reinterpret_cast<__m128i*>(previousRow + 8 * k);
        const __m128i row = _mm_xor_si128(_mm_loadl_epi64(group), ExpandGroup(literal, flags[k]));
        literal += kRowExpandTables.literalCount[flags[k]];
        _mm_storel_epi64(group, row);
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
