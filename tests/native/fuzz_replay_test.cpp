// Replays every kept fuzz crasher and the seed corpus through the fuzz target
// bodies, under the sanitizers of the native build: a finding fixed once
// stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDirectory = fs::path(CUTLOAD_SOURCE_DIR) / "fuzz";

std::vector<uint8_t> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file below `directory`, or none when it does not exist.
std::vector<fs::path> FilesBelow(const fs::path& directory) {
    std::vector<fs::path> files;
    if (!fs::exists(directory)) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path());
    return files;
}

// Each input goes through all three targets: a crasher's name says which
// target found it, but any input is a fair test of every export.
void ExpectEveryTargetHolds(const fs::path& path) {
    const std::vector<uint8_t> input = ReadWholeFile(path);
    const struct { const char* name; const char* (*body)(const uint8_t*, size_t); } targets[] = {
        {"GetPicture", FuzzGetPicture},
        {"GetPictureInfo", FuzzGetPictureInfo},
        {"IsSupported", FuzzIsSupported},
    };
    for (const auto& target : targets) {
        const char* fault = target.body(input.data(), input.size());
        EXPECT_EQ(fault, nullptr) << target.name << " on " << path << ": " << (fault ? fault : "");
    }
}

TEST(FuzzReplay, KeptCrashersNoLongerFail) {
    for (const fs::path& path : FilesBelow(kFuzzDirectory / "crashers")) ExpectEveryTargetHolds(path);
}

TEST(FuzzReplay, SeedCorpusPasses) {
    const std::vector<fs::path> seeds = FilesBelow(kFuzzDirectory / "corpus");
    EXPECT_GE(seeds.size(), 10u) << "the seed corpus is missing";
    for (const fs::path& path : seeds) ExpectEveryTargetHolds(path);
}

}  // namespace
