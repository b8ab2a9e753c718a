// libFuzzer entry for GetPictureInfo with memory input.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("GetPictureInfo", FuzzGetPictureInfo(data, size));
    return 0;
}
