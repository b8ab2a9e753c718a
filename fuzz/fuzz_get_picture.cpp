// libFuzzer entry for GetPicture with memory input, with a mutator that keeps
// the row records well formed most of the time.
#include <cstddef>
#include <cstdint>

#include "fuzz/cut_mutator.h"
#include "fuzz/fuzz_targets.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("GetPicture", FuzzGetPicture(data, size));
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    // Two mutations in three keep the picture's shape; the third is blind,
    // for the byte-level damage the structured one never makes.
    if (seed % 3 != 0) {
        const size_t mutated = MutateCutPicture(data, size, maxSize, seed / 3);
        if (mutated != 0) return mutated;
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
