// Replays the WIC input target's seed corpus and every kept fuzz crasher
// through its body, under the sanitizers of the native build.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fuzz/wic_input_fuzz_target.h"
#include "tests/support/fuzz_inputs.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void ExpectHolds(const fs::path& path) {
    const std::vector<uint8_t> input = ReadFileBytes(path.string());
    const char* fault = FuzzWicInput(input.data(), input.size());
    EXPECT_EQ(fault, nullptr) << path << ": " << (fault ? fault : "");
}

TEST(WicInputFuzzReplay, SeedsAndKeptCrashersPass) {
    const std::vector<fs::path> seeds = FuzzInputsBelow(FuzzFolder() / "corpus" / "wic_input");
    EXPECT_GE(seeds.size(), 40u) << "the seed corpus is missing";
    for (const fs::path& path : seeds) ExpectHolds(path);
    for (const fs::path& path : FuzzInputsBelow(FuzzFolder() / "crashers")) ExpectHolds(path);
}

}  // namespace
