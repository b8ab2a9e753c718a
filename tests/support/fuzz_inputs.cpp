/*
 * Lists fuzz input files and runs them through target functions inside a gtest test. Problems with
 * a folder or an input are reported as test failures, and the work goes on with what is left.
 * ReplayKeptCrashers calls ReplayFuzzInputs, which takes its list from FuzzInputsBelow.
 */
#include "tests/support/fuzz_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

fs::path FuzzFolder() { return fs::path(CUTLOAD_SOURCE_DIR) / "fuzz"; }

std::vector<fs::path> FuzzInputsBelow(const fs::path& folder) {
    std::vector<fs::path> inputs;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        ADD_FAILURE() << folder << " is not a folder";
        return inputs;
    }
    fs::recursive_directory_iterator entry(folder, error), end;
    // The error_code form of increment is used because ++ would throw. An error ends the walk, and
    // the files found so far are still returned.
    for (; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name[0] == '.' || name == "README.md") continue;
        std::error_code kind;
        if (entry->is_regular_file(kind)) {
            inputs.push_back(entry->path());
        } else if (!entry->is_directory(kind)) {
            ADD_FAILURE() << entry->path() << " is neither a file nor a folder: it cannot be replayed";
        }
    }
    if (error) ADD_FAILURE() << "cannot read " << folder << ": " << error.message();
    // Directory order is unspecified; sorting makes replays run in the same order.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

size_t ReplayFuzzInputs(const fs::path& folder, const std::vector<FuzzTarget>& targets, size_t atLeast) {
    if (targets.empty()) ADD_FAILURE() << "a replay of " << folder << " without a target runs nothing";
    size_t ran = 0;
    for (const fs::path& path : FuzzInputsBelow(folder)) {
        const std::vector<uint8_t> input = ReadFileBytes(path.string());
        std::error_code error;
        // A file not read whole is skipped uncounted, so it also lowers `ran` against atLeast. An
        // empty file passes and is run with size 0.
        if (input.size() != fs::file_size(path, error) || error) continue;  // ReadFileBytes said why
        for (const FuzzTarget& target : targets) {
            const char* fault = target.body(input.data(), input.size());
            EXPECT_EQ(fault, nullptr) << target.name << " on " << path << ": " << (fault != nullptr ? fault : "");
        }
        if (!targets.empty()) ++ran;
    }
    EXPECT_GE(ran, atLeast) << "fewer inputs than there should be below " << folder;
    return ran;
}

size_t ReplayKeptCrashers(const std::vector<FuzzTarget>& targets) {
    // atLeast stays 0, so a folder without findings passes.
    return ReplayFuzzInputs(FuzzFolder() / "crashers", targets);
}
