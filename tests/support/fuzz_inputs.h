// The fuzz inputs a replay test runs: the kept findings under fuzz/crashers/
// and the seed corpora, listed the same way for every target's replay (read
// each with ReadFileBytes of tests/support/temp_folder.h).
#ifndef TESTS_SUPPORT_FUZZ_INPUTS_H
#define TESTS_SUPPORT_FUZZ_INPUTS_H

#include <cstdint>
#include <filesystem>
#include <vector>

// The fuzz folder of the source tree.
std::filesystem::path FuzzFolder();

// Every input file below `folder`, sub-folders included and sorted, but dot
// files and README.md. A folder that is missing or cannot be read fails the
// test (and gives no files): a replay that reads nothing must not pass.
std::vector<std::filesystem::path> FuzzInputsBelow(const std::filesystem::path& folder);

#endif
