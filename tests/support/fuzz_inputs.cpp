#include "tests/support/fuzz_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <system_error>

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
    for (; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (entry->is_regular_file() && name[0] != '.' && name != "README.md") inputs.push_back(entry->path());
    }
    if (error) ADD_FAILURE() << "cannot read " << folder << ": " << error.message();
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}
