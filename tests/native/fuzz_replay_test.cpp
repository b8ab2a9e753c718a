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
const std::vector<FuzzTarget> kTargets = {
    {"GetPicture", FuzzGetPicture},
    {"GetPictureInfo", FuzzGetPictureInfo},
    {"IsSupported", FuzzIsSupported},
    {"cutload_decode", FuzzLibraryDecode},
    {"row code paths", FuzzRowCodePaths},
};

// The listing and the run every replay uses: every file of a folder,
// sub-folders included, through every target.
TEST(FuzzReplay, RunsEveryInputOfAFolderThroughEveryTarget) {
    TempFolder folder;
    const std::vector<uint8_t> crasher = PaddedTo(CutData(8, 2, {0x01, 0x03, 0x80}), 64);
    const std::vector<uint8_t> older = {'a', '.', 'c', 'u', 't', 0, 'C', 'U', 'T', '_', 'V'};
    folder.Write("get_picture-crash-1", crasher);
    folder.Write("README.md", {'#'});
    folder.Write(".hidden", {1, 2, 3});
    ASSERT_TRUE(fs::create_directory(folder.PathOf("older")));
    folder.Write("older/is_supported-leak-2", older);
    folder.Write("older/empty", {});
    std::vector<std::vector<uint8_t>> seen;
    const FuzzTarget recorder{"recorder", [&](const uint8_t* data, size_t size) -> const char* {
                                  seen.emplace_back(data, data + size);
                                  return nullptr;
                              }};
    std::vector<FuzzTarget> targets = kTargets;
    targets.push_back(recorder);
    EXPECT_EQ(ReplayFuzzInputs(folder.path(), targets), 3u);
    EXPECT_EQ(seen, (std::vector<std::vector<uint8_t>>{crasher, {}, older}));
}

// A replay that could not look, or ran nothing it should have, fails.
TEST(FuzzReplay, FailsWhereItCannotRunWhatTheFolderHolds) {
    TempFolder folder;
    folder.Write("cutload_decode-crash-3", PaddedTo(CutData(8, 1, {1}), 64));
    EXPECT_NONFATAL_FAILURE(ReplayFuzzInputs(folder.PathOf("missing"), kTargets), "is not a folder");
    EXPECT_NONFATAL_FAILURE(ReplayFuzzInputs(folder.path(), kTargets, 2), "fewer inputs than there should be");
    EXPECT_NONFATAL_FAILURE(ReplayFuzzInputs(folder.path(), {}), "without a target runs nothing");
    const FuzzTarget broken{"a broken target", [](const uint8_t*, size_t) { return "the promise it broke"; }};
    EXPECT_NONFATAL_FAILURE(ReplayFuzzInputs(folder.path(), {broken}),
                            "a broken target on \"" + folder.PathOf("cutload_decode-crash-3") + "\": the promise it broke");
    // A finding kept as a link to a file that is gone cannot be run.
    fs::create_symlink(folder.PathOf("gone"), folder.PathOf("get_picture-crash-4"));
    EXPECT_NONFATAL_FAILURE(ReplayFuzzInputs(folder.path(), kTargets), "cannot be replayed");
}

TEST(FuzzReplay, KeptCrashersNoLongerFail) { ReplayKeptCrashers(kTargets); }

TEST(FuzzReplay, SeedCorpusPasses) { ReplayFuzzInputs(FuzzFolder() / "corpus", kTargets, 10); }

}  // namespace
