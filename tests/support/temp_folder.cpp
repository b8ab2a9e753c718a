/*
 * Gives each scratch folder a unique name below one root compiled into the test program, deletes
 * it with its contents when its owner goes, and moves whole files between disk and byte vectors. A
 * folder or file that cannot be made, written or read is recorded as a non-fatal test failure, so
 * the caller runs on after it.
 */
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

std::string TestScratchRoot() {
    const std::string root = CUTLOAD_TEST_SCRATCH_DIR;
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error) ADD_FAILURE() << "cannot make " << root << ": " << error.message();
    return root;
}

TempFolder::TempFolder() {
    // mkdtemp writes the unique name over the six X's in place, so the string must be mutable and
    // holds the real path afterwards.
    std::string pattern = TestScratchRoot() + "/cutload-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch folder in " << TestScratchRoot();
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = PathOf(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot write " << path;
        return path;
    }
    // An empty vector's data() may be null, so fwrite is skipped; opening with "wb" has already
    // left an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        ADD_FAILURE() << "cannot write " << path;
    std::fclose(file);
    return path;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code error;
    EXPECT_EQ(bytes.size(), std::filesystem::file_size(path, error)) << "cannot read all of " << path;
    return bytes;
}
