// Replays the kept fuzz crashers and the seed corpus through the gdk-pixbuf
// loader's fuzz target body, under the sanitizers of the native build. Any
// input is a fair test of the loader, whichever target it was found for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_pixbuf_load_target.h"
#include "tests/gdk-pixbuf/pixbuf_expectations.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesBelow(const fs::path& directory) {
    std::vector<fs::path> files;
    if (!fs::exists(directory)) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    return files;
}

void ExpectLoadHolds(const fs::path& path) {
    const std::vector<uint8_t> input = ReadFileBytes(path.string());
    const char* fault = FuzzPixbufLoad(input.data(), input.size());
    EXPECT_EQ(fault, nullptr) << path << ": " << (fault != nullptr ? fault : "");
}

TEST(PixbufFuzzReplay, KeptCrashersNoLongerFail) {
    for (const fs::path& path : FilesBelow(fs::path(CUTLOAD_SOURCE_DIR) / "fuzz" / "crashers")) ExpectLoadHolds(path);
}

TEST(PixbufFuzzReplay, SeedCorpusPasses) {
    const fs::path corpus = fs::path(CUTLOAD_SOURCE_DIR) / "fuzz" / "corpus";
    EXPECT_GE(FilesBelow(corpus / "gdk_pixbuf_load").size(), 40u) << "the loader's seed corpus is missing";
    for (const fs::path& path : FilesBelow(corpus)) ExpectLoadHolds(path);
}

}  // namespace
