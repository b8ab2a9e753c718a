// The row decode for WebAssembly's 128-bit SIMD: the SSSE3 path's steps with
// the swizzle in place of the shuffle. Each flag byte picks 8 swizzle indices
// that spread its literals over 8 difference bytes (an index of 0x80 gives
// zero); two groups make 16 bytes, XORed with the row above and stored once.
//
// The steps are written once, over a small set of lane operations. A build
// with -msimd128 runs them on v128 values; every other build runs them on
// plain 16-byte arrays, the portable twin that the native tests and fuzz
// targets check against the production decode under the sanitizers.
#include <cstring>

#include "cut/row_decoders.h"
#include "cut/row_expand_tables.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace cutload::core {

namespace {

#if defined(__wasm_simd128__)

struct Lanes {
    typedef v128_t Vector;
    static Vector Load8(const uint8_t* at) { return wasm_v128_load64_zero(at); }
    static Vector Load16(const uint8_t* at) { return wasm_v128_load(at); }
    static void Store8(uint8_t* at, Vector v) { wasm_v128_store64_lane(at, v, 0); }
    static void Store16(uint8_t* at, Vector v) { wasm_v128_store(at, v); }
    // Byte j of the result is bytes[indices[j]], or 0 where the index is 16 or more.
    static Vector Swizzle(Vector bytes, Vector indices) { return wasm_i8x16_swizzle(bytes, indices); }
    static Vector Xor(Vector a, Vector b) { return wasm_v128_xor(a, b); }
    // The low 8 bytes of a, then the low 8 bytes of b.
    static Vector JoinLow(Vector a, Vector b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
};

#else

// The same operations on plain bytes, with the same results byte for byte.
struct Lanes {
    struct Vector {
        uint8_t byte[16];
    };
    static Vector Load8(const uint8_t* at) {
        Vector v = {};
        std::memcpy(v.byte, at, 8);
        return v;
    }
    static Vector Load16(const uint8_t* at) {
        Vector v;
        std::memcpy(v.byte, at, 16);
        return v;
    }
    static void Store8(uint8_t* at, const Vector& v) { std::memcpy(at, v.byte, 8); }
    static void Store16(uint8_t* at, const Vector& v) { std::memcpy(at, v.byte, 16); }
    static Vector Swizzle(const Vector& bytes, const Vector& indices) {
        Vector v;
        for (int j = 0; j < 16; ++j) v.byte[j] = indices.byte[j] < 16 ? bytes.byte[indices.byte[j]] : 0;
        return v;
    }
    static Vector Xor(const Vector& a, const Vector& b) {
        Vector v;
        for (int j = 0; j < 16; ++j) v.byte[j] = static_cast<uint8_t>(a.byte[j] ^ b.byte[j]);
        return v;
    }
    static Vector JoinLow(const Vector& a, const Vector& b) {
        Vector v;
        std::memcpy(v.byte, a.byte, 8);
        std::memcpy(v.byte + 8, b.byte, 8);
        return v;
    }
};

#endif

typedef Lanes::Vector Vector;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "two flag bytes are loaded as one 16-bit number");

// The 8 difference bytes of one flag byte, in the low half.
inline Vector ExpandGroup(const uint8_t* literal, unsigned flag) {
    // 8 literal bytes: inside the record or the loop's read window.
    return Lanes::Swizzle(Lanes::Load8(literal), Lanes::Load8(kRowExpandTables.shuffle[flag]));
}

// The literals a flag byte calls for. WebAssembly counts bits in one
// instruction; a table would cost a load, which the engine must check
// against the end of memory where it cannot leave that to the hardware.
inline unsigned LiteralCount(unsigned flag) { return static_cast<unsigned>(__builtin_popcount(flag)); }

// WebAssembly engines check for interrupts at the top of every loop turn,
// and reload what that check needed; four pairs of groups a turn pay it once.
// And a count of bits is quicker a word at a time than spread over lanes.
#if defined(__clang__)
#define CUT_UNROLL_FOUR _Pragma("clang loop unroll_count(4)")
#define CUT_NOT_IN_LANES _Pragma("clang loop vectorize(disable)")
#else
#define CUT_UNROLL_FOUR
#define CUT_NOT_IN_LANES
#endif

struct Simd128RowCode {
    static size_t CountSetBits(const uint8_t* flags, size_t count) {
        size_t bits = 0;
        size_t i = 0;
        CUT_NOT_IN_LANES
        for (; count - i >= 8; i += 8) {
            uint64_t word;
            std::memcpy(&word, flags + i, 8);
            bits += static_cast<size_t>(__builtin_popcountll(word));
        }
        for (; i < count; ++i) bits += LiteralCount(flags[i]);
        return bits;
    }

    // The 16 difference bytes of the flag bytes at flags[0] and flags[1].
    static Vector ExpandPair(const uint8_t*& literal, const uint8_t* flags) {
        uint16_t pair;
        std::memcpy(&pair, flags, 2);
        const unsigned first = pair & 0xFFu;
        const unsigned second = pair >> 8;
        const Vector low = ExpandGroup(literal, first);
        literal += LiteralCount(first);
        const Vector high = ExpandGroup(literal, second);
        literal += LiteralCount(second);
        return Lanes::JoinLow(low, high);
    }

    static void DecodeRow(const uint8_t* record, size_t flagCount, size_t rowBytes, const uint8_t* previousRow,
                          uint8_t* destination) {
        const uint8_t* const flags = record + 1;
        const uint8_t* literal = record + 1 + flagCount;
        size_t at = 0;
        CUT_UNROLL_FOUR
        for (; rowBytes - at >= 16; at += 16) {
            const Vector difference = ExpandPair(literal, flags + at / 8);
            Lanes::Store16(destination + at, Lanes::Xor(Lanes::Load16(previousRow + at), difference));
        }
        if (at == rowBytes) return;
        // One or two groups left. With one, the second flag read is the first
        // literal (inside the read window); its bytes land past rowBytes, unused.
        uint8_t difference[16];
        Lanes::Store16(difference, ExpandPair(literal, flags + at / 8));
        XorRowTail(previousRow + at, difference, rowBytes - at, destination + at);
    }

    static void CopyRow(const uint8_t* previousRow, size_t rowBytes, uint8_t* destination) {
        size_t at = 0;
        CUT_UNROLL_FOUR
        for (; rowBytes - at >= 16; at += 16) Lanes::Store16(destination + at, Lanes::Load16(previousRow + at));
        CopyRowTail(previousRow + at, rowBytes - at, destination + at);
    }
};

}  // namespace

__attribute__((flatten)) bool DecodeRowsWithSimd128(const uint8_t* records, const uint8_t* end, CutHeader header,
                                                    uint8_t* firstRow, ptrdiff_t rowStep,
                                                    CutDecodeFailure* failure) {
    return DecodeRowsWith<Simd128RowCode>(records, end, header, firstRow, rowStep, failure);
}

size_t CountSetBitsWithSimd128(const uint8_t* bytes, size_t count) {
    return Simd128RowCode::CountSetBits(bytes, count);
}

}  // namespace cutload::core
