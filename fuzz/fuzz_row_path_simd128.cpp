// libFuzzer entry for the SIMD128 row path's portable twin (the steps the
// WebAssembly build runs, on plain bytes): it must decode every input exactly
// as the production decode of this machine does, the same rows and the same
// broken record, reading nothing past the end of the data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cut/cut_decode.h"
#include "cut/cut_format.h"
#include "cut/row_decoders.h"
#include "cutload.h"
#include "fuzz/cut_mutator.h"

namespace {

using namespace cutload::core;

const char* CompareWithProduction(const uint8_t* data, size_t size) {
    cutload_info info;
    if (cutload_read_info(data, size, &info) != CUTLOAD_OK) return nullptr;  // the core never sees it
    // Every record takes a byte at least: no decode writes more rows than that.
    const size_t rowBytes = info.row_bytes;
    const size_t recordBytes = size - kCutRecordsOffset;
    const size_t rowsHeld = info.height < recordBytes ? info.height : recordBytes;
    std::vector<uint8_t> expected(rowBytes * rowsHeld, 0xEE), rows(expected.size(), 0xEE);
    cutload_failure failure;
    const cutload_status status = cutload_decode(data, size, expected.data(),
                                                 static_cast<ptrdiff_t>(rowBytes), &failure);
    CutDecodeFailure broken = {};
    const bool decoded = DecodeCutRowsUsing(RowCodePath::kSimd128, data + kCutRecordsOffset, data + size,
                                            CutHeader{info.width, info.height}, rows.data(),
                                            static_cast<ptrdiff_t>(rowBytes), &broken);
    if (decoded != (status == CUTLOAD_OK)) return "the twin and the production decode disagree on the status";
    if (!decoded && (broken.row != failure.row || kCutRecordsOffset + broken.recordOffset != failure.offset))
        return "the twin names another broken record";
    if (rows != expected) return "a row differs from the production decode's";
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of exactly the input's size: a load past its end is caught.
    const std::unique_ptr<uint8_t[]> input(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(input.get(), data, size);
    if (const char* fault = CompareWithProduction(input.get(), size)) {
        std::fprintf(stderr, "row_path_simd128: %s\n", fault);
        std::abort();
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return MutateCutPictureOrBytes(data, size, maxSize, seed);
}
