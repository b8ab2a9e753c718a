// The row decode for x86 CPUs with SSSE3: two flag bytes at a time make 16
// difference bytes with one shuffle (cut/row_expand_x86.h), XORed with the
// row above and stored once. Compiled for SSSE3 function by function: the
// caller checks the CPU first.
#include "cut/row_decoders.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "cut/row_expand_x86.h"

namespace cutload::core {

namespace {

struct Ssse3RowCode {
    __attribute__((target("ssse3"))) static size_t CountSetBits(const uint8_t* flags, size_t count) {
        return CountFlagBitsSsse3(flags, count);
    }

    __attribute__((target("ssse3"))) static void DecodeRow(const uint8_t* record, size_t flagCount,
                                                           size_t rowBytes, const uint8_t* previousRow,
                                                           uint8_t* destination) {
        DecodeRowPairsFrom(0, record + 1, record + 1 + flagCount, rowBytes, previousRow, destination);
    }

    __attribute__((target("ssse3"))) static void CopyRow(const uint8_t* previousRow, size_t rowBytes,
                                                         uint8_t* destination) {
        CopyRowFrom(0, previousRow, rowBytes, destination);
    }
};

}  // namespace

__attribute__((target("ssse3"), flatten)) bool DecodeRowsWithSsse3(const uint8_t* records, const uint8_t* end,
                                                                   CutHeader header, uint8_t* firstRow,
                                                                   ptrdiff_t rowStep, CutDecodeFailure* failure) {
    return DecodeRowsWith<Ssse3RowCode>(records, end, header, firstRow, rowStep, failure);
}

__attribute__((target("ssse3"))) size_t CountSetBitsWithSsse3(const uint8_t* bytes, size_t count) {
    return CountFlagBitsSsse3(bytes, count);
}

}  // namespace cutload::core

#else

namespace cutload::core {

// No such CPU: RowCodePathRuns never offers this path.
bool DecodeRowsWithSsse3(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                         ptrdiff_t rowStep, CutDecodeFailure* failure) {
    return DecodeRowsWithTable(records, end, header, firstRow, rowStep, failure);
}

size_t CountSetBitsWithSsse3(const uint8_t* bytes, size_t count) { return CountSetBits(bytes, count); }

}  // namespace cutload::core

#endif
