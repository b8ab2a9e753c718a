// Replays every kept fuzz crasher and cutconv's seed corpora through its fuzz
// target bodies, under the sanitizers of the native build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/cutconv_fuzz_targets.h"
#include "tests/cutconv/cutconv_test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDirectory = fs::path(CUTLOAD_SOURCE_DIR) / "fuzz";

std::vector<fs::path> FilesBelow(const fs::path& directory) {
    std::vector<fs::path> files;
    if (!fs::exists(directory)) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    return files;
}

void ExpectBothTargetsHold(const fs::path& path) {
    const std::vector<uint8_t> input = ReadBytes(path.string());
    for (auto body : {FuzzCutconvNetpbm, FuzzCutconvPng}) {
        const char* fault = body(input.data(), input.size());
        EXPECT_EQ(fault, nullptr) << path << ": " << (fault ? fault : "");
    }
}

TEST(CutconvFuzzReplay, KeptCrashersAndSeedsPass) {
    size_t seeds = 0;
    for (const char* corpus : {"corpus/cutconv_netpbm", "corpus/cutconv_png"}) {
        for (const fs::path& path : FilesBelow(kFuzzDirectory / corpus)) {
            ExpectBothTargetsHold(path);
            ++seeds;
        }
    }
    EXPECT_GE(seeds, 8u) << "the seed corpora are missing";
    for (const fs::path& path : FilesBelow(kFuzzDirectory / "crashers")) ExpectBothTargetsHold(path);
}

}  // namespace
