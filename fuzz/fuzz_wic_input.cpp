// libFuzzer entry for the WIC decoder's input layer: a stream's bytes into a
// bounded block, the decode, and rectangle copies with flips. The mutator
// keeps the CUT data after the control block in shape most of the time, and
// changes the control block blindly now and then.
#include <cstddef>
#include <cstdint>

#include "fuzz/cut_mutator.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/wic_input_fuzz_target.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("wic_input", FuzzWicInput(data, size));
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    if (size <= kWicInputControlBytes || maxSize <= kWicInputControlBytes || seed % 5 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    return kWicInputControlBytes + MutateCutPictureOrBytes(data + kWicInputControlBytes, size - kWicInputControlBytes,
                                                           maxSize - kWicInputControlBytes, seed);
}
