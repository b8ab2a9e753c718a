// The decode of a whole CUT picture's rows, to wherever the caller wants them,
// by the row code path the CPU runs fastest (or by any path it runs).
#ifndef CUT_CUT_DECODE_H
#define CUT_CUT_DECODE_H

#include <cstddef>
#include <cstdint>

#include "cut/cut_format.h"
#include "cut/row_record.h"

namespace cutload::core {

// Where and why a decode stopped.
struct CutDecodeFailure {
    uint32_t row;          // the picture row (0 = top) whose record failed
    size_t recordOffset;   // offset of that record's length byte from the start of the records
    RecordCheck check;
};

// The row code paths: each decodes every picture exactly alike, and the
// production decode takes the fastest one the CPU runs; the tests hold each
// against the reference decoder of tests/support.
enum class RowCodePath {
    kTable,  // 8 bytes per flag byte from tables, in plain integer code: any CPU
    kSsse3,  // 16 bytes per two flag bytes with byte shuffles: x86 CPUs with SSSE3
    kAvx2,   // the same shuffles, 64 bytes a step in 32-byte registers: x86 CPUs with AVX2
    kAvx512,  // 64 bytes per 8 flag bytes with one byte expansion (VPEXPANDB): x86 CPUs with
              // AVX512F, BW, VL and VBMI2 (and POPCNT), where the system saves the ZMM state;
              // not in the Windows builds
    kSimd128,  // the same with WebAssembly's swizzle (-msimd128); elsewhere its portable
               // twin on plain bytes, which runs everywhere for the tests and never in production
};

// Every path, for the tests, fuzz targets and benchmarks that run each one.
constexpr RowCodePath kEveryRowCodePath[] = {RowCodePath::kTable, RowCodePath::kSsse3, RowCodePath::kAvx2,
                                             RowCodePath::kAvx512, RowCodePath::kSimd128};

// True when this CPU (and its operating system) runs the path; kTable and
// kSimd128 (as its twin where there is no WebAssembly SIMD) run everywhere.
bool RowCodePathRuns(RowCodePath path);

// The fastest path this CPU runs; the production decode uses it.
RowCodePath FastestRowCodePath();

// "table", "ssse3", "avx2", "avx512" or "simd128".
const char* RowCodePathName(RowCodePath path);

// Decodes header.height row records from [records, end): picture row r (0 =
// top) goes to firstRow + r x rowStep, exactly CutRowBytes(header.width)
// bytes of it. header.width is 1 to kCutMaxWidth, and |rowStep| at least the
// row bytes. Returns true when every row decoded; false, with *failure (when
// not null) saying which record failed and why, after writing the rows above
// it. Reads nothing outside [records, end) and the rows it has written.
bool DecodeCutRows(const uint8_t* records, const uint8_t* end, CutHeader header,
                   uint8_t* firstRow, ptrdiff_t rowStep, CutDecodeFailure* failure);

// DecodeCutRows through a chosen path, for the tests and benchmarks to reach
// each one; a path this CPU cannot run falls back to kTable. In the target
// cutload_row_code_paths (through cutload_internals), not in the libraries.
bool DecodeCutRowsUsing(RowCodePath path, const uint8_t* records, const uint8_t* end,
                        CutHeader header, uint8_t* firstRow, ptrdiff_t rowStep,
                        CutDecodeFailure* failure);

}  // namespace cutload::core

#endif
