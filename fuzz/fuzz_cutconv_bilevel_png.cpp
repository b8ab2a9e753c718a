// libFuzzer entry for cutconv's own reader of 1-bit PNGs, against libpng.
#include <cstddef>
#include <cstdint>

#include "fuzz/cutconv_fuzz_targets.h"
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("cutconv bilevel png", FuzzCutconvBilevelPng(data, size));
    return 0;
}
