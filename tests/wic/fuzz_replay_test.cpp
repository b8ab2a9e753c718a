// Replays the WIC input target's seed corpus and every kept fuzz crasher
// through its body, under the sanitizers of the native build.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/wic_input_fuzz_target.h"
#include "tests/support/fuzz_inputs.h"

namespace {

const std::vector<FuzzTarget> kTargets = {{"wic_input", FuzzWicInput}};

TEST(WicInputFuzzReplay, SeedsPass) { ReplayFuzzInputs(FuzzFolder() / "corpus" / "wic_input", kTargets, 40); }

TEST(WicInputFuzzReplay, KeptCrashersPass) { ReplayKeptCrashers(kTargets); }

}  // namespace
