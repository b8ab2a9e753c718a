// Replays the kept fuzz crashers and the seed corpus through the gdk-pixbuf
// loader's fuzz target body, under the sanitizers of the native build. Any
// input is a fair test of the loader, whichever target it was found for.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/fuzz_pixbuf_load_target.h"
#include "tests/support/fuzz_inputs.h"

namespace {

const std::vector<FuzzTarget> kTargets = {{"gdk-pixbuf load", FuzzPixbufLoad}};

TEST(PixbufFuzzReplay, KeptCrashersNoLongerFail) { ReplayKeptCrashers(kTargets); }

TEST(PixbufFuzzReplay, SeedCorpusPasses) {
    const auto corpus = FuzzFolder() / "corpus";
    EXPECT_GE(FuzzInputsBelow(corpus / "gdk_pixbuf_load").size(), 40u) << "the loader's seed corpus is missing";
    ReplayFuzzInputs(corpus, kTargets);
}

}  // namespace
