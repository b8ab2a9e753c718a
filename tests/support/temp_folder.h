// A scratch folder of a test's own, removed with everything in it at the end,
// and the reading of a test's files. Tests write under the build folder and
// nowhere else: every scratch folder lies in TestScratchRoot().
#ifndef TESTS_SUPPORT_TEMP_FOLDER_H
#define TESTS_SUPPORT_TEMP_FOLDER_H

#include <cstdint>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder();   // a new folder under TestScratchRoot()
    ~TempFolder();  // removes it and all it holds
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The full path of `name` in the folder; nothing is made.
    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
    // Writes `bytes` as the whole file `name` and returns its full path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string path_;
};

// The folder of this build that holds the tests' scratch folders
// (BUILD/test-scratch, compiled in), made when it is first asked for.
std::string TestScratchRoot();

// The whole file; the test fails when it cannot all be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

#endif
