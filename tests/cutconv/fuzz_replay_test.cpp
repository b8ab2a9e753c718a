// Replays every kept fuzz crasher and cutconv's seed corpora through its fuzz
// target bodies, under the sanitizers of the native build.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/cutconv_fuzz_targets.h"
#include "tests/support/fuzz_inputs.h"

namespace {

const std::vector<FuzzTarget> kCutconvTargets = {
    {"cutconv netpbm", FuzzCutconvNetpbm},
    {"cutconv png", FuzzCutconvPng},
    {"cutconv bilevel png", FuzzCutconvBilevelPng},
    {"cutconv bmp", FuzzCutconvBmp},
};

TEST(CutconvFuzzReplay, KeptCrashersAndSeedsPass) {
    size_t seeds = 0;
    for (const char* corpus : {"corpus/cutconv_netpbm", "corpus/cutconv_png", "corpus/cutconv_bilevel_png", "corpus/cutconv_bmp"})
        seeds += ReplayFuzzInputs(FuzzFolder() / corpus, kCutconvTargets, 6);
    EXPECT_GE(seeds, 30u) << "the seed corpora are missing";
    ReplayKeptCrashers(kCutconvTargets);
}

}  // namespace
