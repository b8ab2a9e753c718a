// Files the Windows tests write: a folder of this process's own under the
// temporary folder, removed with everything in it when the program ends.
#ifndef TESTS_WINDOWS_TEST_FILES_H
#define TESTS_WINDOWS_TEST_FILES_H

#include <cstdint>
#include <string>
#include <vector>

// Full path of `name` in the test folder (the folder is made on first use).
std::string TestFilePath(const std::string& name);

// Writes `bytes` as the whole file at `path`; the test fails if it cannot.
void WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes);

// `size` filler bytes followed by `data`: picture data at an offset in a file.
std::vector<uint8_t> AfterFiller(size_t size, const std::vector<uint8_t>& data);

// Removes the test folder and the files written into it.
void RemoveTestFiles();

#endif
