// Replays the kept fuzz crashers and the seed corpus through the gdk-pixbuf
// loader's fuzz target body, under the sanitizers of the native build. Any
// input is a fair test of the loader, whichever target it was found for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_pixbuf_load_target.h"
#include "tests/gdk-pixbuf/pixbuf_expectations.h"
#include "tests/support/fuzz_inputs.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void ExpectLoadHolds(const fs::path& path) {
    const std::vector<uint8_t> input = ReadFileBytes(path.string());
    const char* fault = FuzzPixbufLoad(input.data(), input.size());
    EXPECT_EQ(fault, nullptr) << path << ": " << (fault != nullptr ? fault : "");
}

TEST(PixbufFuzzReplay, KeptCrashersNoLongerFail) {
    for (const fs::path& path : FuzzInputsBelow(FuzzFolder() / "crashers")) ExpectLoadHolds(path);
}

TEST(PixbufFuzzReplay, SeedCorpusPasses) {
    const fs::path corpus = FuzzFolder() / "corpus";
    EXPECT_GE(FuzzInputsBelow(corpus / "gdk_pixbuf_load").size(), 40u) << "the loader's seed corpus is missing";
    for (const fs::path& path : FuzzInputsBelow(corpus)) ExpectLoadHolds(path);
}

}  // namespace
