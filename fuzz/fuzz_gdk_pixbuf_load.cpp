// libFuzzer entry for the gdk-pixbuf loader's incremental load, with chunk
// sizes and the requested size taken from the input (fuzz_pixbuf_load_target.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_pixbuf_load_target.h"
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AbortOnFault("gdk-pixbuf load", FuzzPixbufLoad(data, size));
    return 0;
}
