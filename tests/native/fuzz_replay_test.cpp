// Replays every kept fuzz crasher and the seed corpus through the fuzz target
// bodies, under the sanitizers of the native build: a finding fixed once
// stays fixed.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDirectory = fs::path(CUTLOAD_SOURCE_DIR) / "fuzz";

std::vector<uint8_t> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), fs::file_size(path)) << "cannot read all of " << path;
    return bytes;
}

// Each input goes through every target: a crasher's name says which target
// found it, but any input is a fair test of every export.
void ExpectEveryTargetHolds(const fs::path& path) {
    const std::vector<uint8_t> input = ReadWholeFile(path);
    const struct { const char* name; const char* (*body)(const uint8_t*, size_t); } targets[] = {
        {"GetPicture", FuzzGetPicture},
        {"GetPictureInfo", FuzzGetPictureInfo},
        {"IsSupported", FuzzIsSupported},
        {"cutload_decode", FuzzLibraryDecode},
    };
    for (const auto& target : targets) {
        const char* fault = target.body(input.data(), input.size());
        EXPECT_EQ(fault, nullptr) << target.name << " on " << path << ": " << (fault ? fault : "");
    }
}

// Runs every input file below `folder` (all but dot files and README.md) and
// returns how many it ran; a folder that is missing or cannot be read fails.
size_t ReplayFolder(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        ADD_FAILURE() << folder << " is not a folder";
        return 0;
    }
    size_t replayed = 0;
    fs::recursive_directory_iterator entry(folder, error), end;
    for (; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!entry->is_regular_file() || name[0] == '.' || name == "README.md") continue;
        ExpectEveryTargetHolds(entry->path());
        ++replayed;
    }
    if (error) ADD_FAILURE() << "cannot read " << folder << ": " << error.message();
    return replayed;
}

// The replay itself: every file of a folder, subfolders included, is run.
TEST(FuzzReplay, RunsEveryFileOfAFolder) {
    TempFolder folder;
    folder.Write("get_picture-crash-1", PaddedTo(CutData(8, 2, {0x01, 0x03, 0x80}), 64));
    folder.Write("README.md", {'#'});
    folder.Write(".hidden", {1, 2, 3});
    ASSERT_TRUE(fs::create_directory(folder.PathOf("older")));
    folder.Write("older/is_supported-leak-2", {'a', '.', 'c', 'u', 't', 0, 'C', 'U', 'T', '_', 'V'});
    folder.Write("older/empty", {});
    EXPECT_EQ(ReplayFolder(folder.path()), 3u);
    EXPECT_NONFATAL_FAILURE(ReplayFolder(folder.PathOf("missing")), "is not a folder");
}

TEST(FuzzReplay, KeptCrashersNoLongerFail) {
    // The folder is kept in the tree (with its README) even while it holds no finding.
    ReplayFolder(kFuzzDirectory / "crashers");
}

TEST(FuzzReplay, SeedCorpusPasses) {
    EXPECT_GE(ReplayFolder(kFuzzDirectory / "corpus"), 10u) << "the seed corpus is missing";
}

}  // namespace
