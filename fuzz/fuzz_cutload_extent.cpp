// libFuzzer entry for the library's extent of data that arrives in pieces,
// with the mutator that keeps the row records well formed most of the time.
#include <cstddef>
#include <cstdint>

#include "fuzz/cut_mutator.h"
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("cutload_find_extent", FuzzLibraryExtent(data, size));
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return MutateCutPictureOrBytes(data, size, maxSize, seed);
}
