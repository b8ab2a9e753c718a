// The row decode for x86 CPUs with AVX-512 byte expansion (AVX512F, BW, VL,
// VBMI2) and POPCNT: 8 flag bytes become a 64-bit mask of the row's next 64
// bytes, exactly the mask's count of literal bytes is loaded with a
// zero-masking load, and one VPEXPANDB places them, zeroing the rest; XORed
// with the row above and stored 64 bytes at a time. The row's last
// rowBytes % 64 bytes take the same step with every load and store masked to
// them. Compiled for those features function by function: the caller checks
// the CPU and that the operating system saves the opmask and ZMM registers.
#include "cut/row_decoders.h"

// Not in the Windows builds: see AskTheCpu in cut/row_code_path.cpp.
#if (defined(__i386__) || defined(__x86_64__)) && !defined(_WIN32)

#include <immintrin.h>

#include "cut/row_expand_x86.h"

#define CUT_AVX512_TARGET target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")

namespace cutload::core {

namespace {

// Byte i of a 64-byte step belongs to flag byte i / 8 of the step, whose bit
// 7 - i % 8 covers it (the bit order of cut/row_expand_tables.h). With the 8
// flag bytes in every 8-byte lane, spreadFlags moves flag byte i / 8 to byte
// i (a shuffle within each 16-byte lane, which holds them all twice), and
// flagBitOfByte picks its bit.
struct Avx512Constants {
    alignas(64) uint8_t spreadFlags[64];
    alignas(64) uint8_t flagBitOfByte[64];
    alignas(64) uint8_t byteIndex[64];
};

constexpr Avx512Constants MakeAvx512Constants() {
    Avx512Constants constants{};
    for (int i = 0; i < 64; ++i) {
        constants.spreadFlags[i] = static_cast<uint8_t>(i / 8);
        constants.flagBitOfByte[i] = static_cast<uint8_t>(0x80 >> (i % 8));
        constants.byteIndex[i] = static_cast<uint8_t>(i);
    }
    return constants;
}

inline constexpr Avx512Constants kAvx512Constants = MakeAvx512Constants();

// The 8 flag bytes at `flags`, little-endian. Both loads of them stay inside
// the read window: where fewer than 8 are left (the row's last step), the
// bytes after them are the record's literals or beyond, and the bits they
// give are masked off.
inline uint64_t LoadFlagWord(const uint8_t* flags) {
    uint64_t word;
    std::memcpy(&word, flags, 8);
    return word;
}

// The mask of the bytes the 8 flag bytes at `flags` carry literals for: bit
// i for byte i. They are broadcast straight from memory: a 32-bit build would
// otherwise pass the word through the stack. (A zero-masking broadcast with
// every lane kept: GCC 12 warns of the unmasked one's undefined operand.)
__attribute__((CUT_AVX512_TARGET)) inline __mmask64 LiteralBytes(const uint8_t* flags) {
    const __m128i word = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags));
    const __m512i everyLane = _mm512_maskz_broadcastq_epi64(0xFF, word);
    const __m512i spread = _mm512_shuffle_epi8(everyLane, _mm512_load_si512(kAvx512Constants.spreadFlags));
    return _mm512_test_epi8_mask(spread, _mm512_load_si512(kAvx512Constants.flagBitOfByte));
}

// The mask of the first n (0 to 64) bytes.
__attribute__((CUT_AVX512_TARGET)) inline __mmask64 FirstBytes(size_t n) {
    return _mm512_cmplt_epu8_mask(_mm512_load_si512(kAvx512Constants.byteIndex),
                                  _mm512_set1_epi8(static_cast<char>(n)));
}

struct Avx512RowCode {
    __attribute__((CUT_AVX512_TARGET)) static size_t CountSetBits(const uint8_t* flags, size_t count) {
        return CountFlagBitsAvx2(flags, count);
    }

    __attribute__((CUT_AVX512_TARGET)) static void DecodeRow(const uint8_t* record, size_t flagCount,
                                                             size_t rowBytes, const uint8_t* previousRow,
                                                             uint8_t* destination) {
        const uint8_t* const flags = record + 1;
        const uint8_t* literal = record + 1 + flagCount;
        const size_t wholeSteps = rowBytes & ~size_t{63};
        size_t at = 0;
        const uint8_t* stepFlags = flags;  // flags + at / 8
        for (; at != wholeSteps; at += 64, stepFlags += 8) {
            // Counted from the flag bytes themselves, beside the mask: the
            // literal cursor waits on a load and a POPCNT only.
            const size_t count = static_cast<size_t>(__builtin_popcountll(LoadFlagWord(stepFlags)));
            const __m512i literals = _mm512_maskz_loadu_epi8(FirstBytes(count), literal);
            literal += count;
            const __m512i difference = _mm512_maskz_expand_epi8(LiteralBytes(stepFlags), literals);
            const __m512i above = _mm512_loadu_si512(previousRow + at);
            _mm512_storeu_si512(destination + at, _mm512_xor_si512(above, difference));
        }
        if (at == rowBytes) return;
        // 1 to 63 bytes left, in at most 8 flag bytes: the row's last
        // literals are expanded straight from memory (exactly as many bytes
        // as the mask has bits, so nothing past the record is read), and no
        // byte of the row above or the destination past rowBytes is touched.
        const __mmask64 inRow = FirstBytes(rowBytes - at);
        const __mmask64 set = LiteralBytes(stepFlags) & inRow;
        const __m512i difference = _mm512_maskz_expandloadu_epi8(set, literal);
        const __m512i above = _mm512_maskz_loadu_epi8(inRow, previousRow + at);
        _mm512_mask_storeu_epi8(destination + at, inRow, _mm512_xor_si512(above, difference));
    }

    __attribute__((CUT_AVX512_TARGET)) static void CopyRow(const uint8_t* previousRow, size_t rowBytes,
                                                           uint8_t* destination) {
        const size_t wholeSteps = rowBytes & ~size_t{63};
        size_t at = 0;
        for (; at != wholeSteps; at += 64)
            _mm512_storeu_si512(destination + at, _mm512_loadu_si512(previousRow + at));
        if (at == rowBytes) return;
        const __mmask64 inRow = FirstBytes(rowBytes - at);
        _mm512_mask_storeu_epi8(destination + at, inRow, _mm512_maskz_loadu_epi8(inRow, previousRow + at));
    }
};

}  // namespace

__attribute__((CUT_AVX512_TARGET, flatten)) bool DecodeRowsWithAvx512(const uint8_t* records, const uint8_t* end,
                                                                      CutHeader header, uint8_t* firstRow,
                                                                      ptrdiff_t rowStep,
                                                                      CutDecodeFailure* failure) {
    return DecodeRowsWith<Avx512RowCode>(records, end, header, firstRow, rowStep, failure);
}

}  // namespace cutload::core

#else

namespace cutload::core {

// No such CPU, or a Windows build: RowCodePathRuns never offers this path.
bool DecodeRowsWithAvx512(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                          ptrdiff_t rowStep, CutDecodeFailure* failure) {
    return DecodeRowsWithTable(records, end, header, firstRow, rowStep, failure);
}

}  // namespace cutload::core

#endif
