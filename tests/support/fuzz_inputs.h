// The fuzz inputs a replay test runs: the kept findings under fuzz/crashers/
// and the seed corpora, listed and run the same way for every target's
// replay, so that no replay can pass by running nothing.
#ifndef TESTS_SUPPORT_FUZZ_INPUTS_H
#define TESTS_SUPPORT_FUZZ_INPUTS_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The fuzz folder of the source tree.
std::filesystem::path FuzzFolder();

// Every input file below `folder`, sub-folders included and sorted, but dot
// files and README.md. Fails the test (and leaves out the entry) for a
// folder that is missing or cannot be read, and for an entry that is
// neither a file nor a folder (a link to nothing, a pipe, a socket): a
// replay that reads nothing must not pass.
std::vector<std::filesystem::path> FuzzInputsBelow(const std::filesystem::path& folder);

// A fuzz target's body as a replay runs it: null when every promise held on
// the input, else the promise broken.
struct FuzzTarget {
    std::string name;
    std::function<const char*(const uint8_t* data, size_t size)> body;
};

// Runs every input FuzzInputsBelow(folder) lists through every target, as
// the fuzzer hands it over (read whole), and fails the test for each
// broken promise, naming the target and the input. Also fails when the
// folder cannot be listed, when an input cannot be read whole, when no
// target is given, and when it ran fewer than `atLeast` inputs (a corpus
// that lost its seeds). Returns the number of inputs run through every target.
size_t ReplayFuzzInputs(const std::filesystem::path& folder, const std::vector<FuzzTarget>& targets,
                        size_t atLeast = 0);

// The kept findings of every fuzz target: every input below fuzz/crashers/
// (which the tree keeps, with its README, while it holds none) through
// `targets`, as ReplayFuzzInputs runs them. Any input is a fair test of any
// target, whichever target found it.
size_t ReplayKeptCrashers(const std::vector<FuzzTarget>& targets);

#endif
