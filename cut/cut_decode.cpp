#include "cut/cut_decode.h"

#include "cut/row_decoders.h"

namespace cutload::core {

// Only the paths production can choose are named here: the portable twin of
// the SIMD128 path is reached through DecodeCutRowsUsing alone, which only
// the tests, fuzz targets and benchmarks link.
bool DecodeCutRows(const uint8_t* records, const uint8_t* end, CutHeader header, uint8_t* firstRow,
                   ptrdiff_t rowStep, CutDecodeFailure* failure) {
#if defined(__wasm_simd128__)
    return DecodeRowsWithSimd128(records, end, header, firstRow, rowStep, failure);
#else
    switch (FastestRowCodePath()) {
        case RowCodePath::kAvx512: return DecodeRowsWithAvx512(records, end, header, firstRow, rowStep, failure);
        case RowCodePath::kAvx2: return DecodeRowsWithAvx2(records, end, header, firstRow, rowStep, failure);
        case RowCodePath::kSsse3: return DecodeRowsWithSsse3(records, end, header, firstRow, rowStep, failure);
        case RowCodePath::kTable:
        case RowCodePath::kSimd128: break;
    }
    return DecodeRowsWithTable(records, end, header, firstRow, rowStep, failure);
#endif
}

}  // namespace cutload::core
