// Replays every kept fuzz crasher and cutconv's seed corpora through its fuzz
// target bodies, under the sanitizers of the native build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/cutconv_fuzz_targets.h"
#include "tests/support/fuzz_inputs.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void ExpectEveryTargetHolds(const fs::path& path) {
    const std::vector<uint8_t> input = ReadFileBytes(path.string());
    for (auto body : {FuzzCutconvNetpbm, FuzzCutconvPng, FuzzCutconvBilevelPng, FuzzCutconvBmp}) {
        const char* fault = body(input.data(), input.size());
        EXPECT_EQ(fault, nullptr) << path << ": " << (fault ? fault : "");
    }
}

TEST(CutconvFuzzReplay, KeptCrashersAndSeedsPass) {
    size_t seeds = 0;
    for (const char* corpus :
         {"corpus/cutconv_netpbm", "corpus/cutconv_png", "corpus/cutconv_bilevel_png", "corpus/cutconv_bmp"}) {
        for (const fs::path& path : FuzzInputsBelow(FuzzFolder() / corpus)) {
            ExpectEveryTargetHolds(path);
            ++seeds;
        }
    }
    EXPECT_GE(seeds, 8u) << "the seed corpora are missing";
    for (const fs::path& path : FuzzInputsBelow(FuzzFolder() / "crashers")) ExpectEveryTargetHolds(path);
}

}  // namespace
