// Every row code path by name, for the tests, fuzz targets and benchmarks;
// not in the libraries, so that they carry only the paths they can choose.
#include "cut/cut_decode.h"
#include "cut/row_decoders.h"

namespace cutload::core {

bool DecodeCutRowsUsing(RowCodePath path, const uint8_t* records, const uint8_t* end, CutHeader header,
                        uint8_t* firstRow, ptrdiff_t rowStep, CutDecodeFailure* failure) {
    if (!RowCodePathRuns(path)) path = RowCodePath::kTable;
    switch (path) {
        case RowCodePath::kAvx512: return DecodeRowsWithAvx512(records, end, header, firstRow, rowStep, failure);
        case RowCodePath::kAvx2: return DecodeRowsWithAvx2(records, end, header, firstRow, rowStep, failure);
        case RowCodePath::kSsse3: return DecodeRowsWithSsse3(records, end, header, firstRow, rowStep, failure);
        case RowCodePath::kSimd128: return DecodeRowsWithSimd128(records, end, header, firstRow, rowStep, failure);
        case RowCodePath::kTable: break;
    }
    return DecodeRowsWithTable(records, end, header, firstRow, rowStep, failure);
}

}  // namespace cutload::core
