// libFuzzer entry for the core's row code paths: every path the CPU runs,
// both row steps, against the reference decoder, with the mutator that keeps
// the row records well formed most of the time.
#include <cstddef>
#include <cstdint>

#include "fuzz/cut_mutator.h"
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("row code paths", FuzzRowCodePaths(data, size));
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return MutateCutPictureOrBytes(data, size, maxSize, seed);
}
