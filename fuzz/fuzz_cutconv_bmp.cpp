// libFuzzer entry for cutconv's BMP reader.
#include <cstddef>
#include <cstdint>

#include "fuzz/cutconv_fuzz_targets.h"
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("cutconv bmp", FuzzCutconvBmp(data, size));
    return 0;
}
