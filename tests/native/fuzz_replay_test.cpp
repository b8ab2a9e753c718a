// Replays every kept fuzz crasher and the seed corpus through the fuzz target
// bodies, under the sanitizers of the native build: a finding fixed once
// stays fixed.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/fuzz_inputs.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each input goes through every target: a crasher's name says which target
// found it, but any input is a fair test of every export.
void ExpectEveryTargetHolds(const fs::path& path) {
    const std::vector<uint8_t> input = ReadFileBytes(path.string());
    const struct { const char* name; const char* (*body)(const uint8_t*, size_t); } targets[] = {
        {"GetPicture", FuzzGetPicture},
        {"GetPictureInfo", FuzzGetPictureInfo},
        {"IsSupported", FuzzIsSupported},
        {"cutload_decode", FuzzLibraryDecode},
        {"row code paths", FuzzRowCodePaths},
    };
    for (const auto& target : targets) {
        const char* fault = target.body(input.data(), input.size());
        EXPECT_EQ(fault, nullptr) << target.name << " on " << path << ": " << (fault ? fault : "");
    }
}

// The listing every replay uses: every file of a folder, sub-folders
// included, and a folder that is not there is a failure, not an empty pass.
TEST(FuzzReplay, ListsEveryInputOfAFolder) {
    TempFolder folder;
    folder.Write("get_picture-crash-1", PaddedTo(CutData(8, 2, {0x01, 0x03, 0x80}), 64));
    folder.Write("README.md", {'#'});
    folder.Write(".hidden", {1, 2, 3});
    ASSERT_TRUE(fs::create_directory(folder.PathOf("older")));
    folder.Write("older/is_supported-leak-2", {'a', '.', 'c', 'u', 't', 0, 'C', 'U', 'T', '_', 'V'});
    folder.Write("older/empty", {});
    const std::vector<fs::path> inputs = FuzzInputsBelow(folder.path());
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].filename(), "get_picture-crash-1");
    EXPECT_EQ(ReadFileBytes(inputs[0].string()).size(), 64u);
    for (const fs::path& input : inputs) ExpectEveryTargetHolds(input);
    EXPECT_NONFATAL_FAILURE(FuzzInputsBelow(folder.PathOf("missing")), "is not a folder");
}

TEST(FuzzReplay, KeptCrashersNoLongerFail) {
    // The folder is kept in the tree (with its README) even while it holds no finding.
    for (const fs::path& path : FuzzInputsBelow(FuzzFolder() / "crashers")) ExpectEveryTargetHolds(path);
}

TEST(FuzzReplay, SeedCorpusPasses) {
    const std::vector<fs::path> seeds = FuzzInputsBelow(FuzzFolder() / "corpus");
    EXPECT_GE(seeds.size(), 10u) << "the seed corpus is missing";
    for (const fs::path& path : seeds) ExpectEveryTargetHolds(path);
}

}  // namespace
