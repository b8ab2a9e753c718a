// libFuzzer entry for cutconv's PNG reader (libpng with cutconv's limits).
#include <cstddef>
#include <cstdint>

#include "fuzz/cutconv_fuzz_targets.h"
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("cutconv png", FuzzCutconvPng(data, size));
    return 0;
}
