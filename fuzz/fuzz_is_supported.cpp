// libFuzzer entry for IsSupported: a file name, a zero byte, the file's first bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("IsSupported", FuzzIsSupported(data, size));
    return 0;
}
