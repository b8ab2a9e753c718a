// libFuzzer entry for the library's scaling of 1-bit rows to grey.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("cutload_scale_to_grey", FuzzLibraryScale(data, size));
    return 0;
}
