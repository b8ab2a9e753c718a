/*
 * Hands out paths in a folder made on first use and writes files there, keeping each path in a
 * list. RemoveTestFiles works through that list and then removes the folder, so it has to come
 * after the last write. Folder name and list are plain globals without a lock.
 */
#include "tests/windows/test_files.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

std::string gFolder;
std::vector<std::string> gWrittenFiles;

const std::string& TestFolder() {
    if (gFolder.empty()) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // One folder per process: the test programs run in parallel.
        gFolder = std::string(temp) + "cutload-tests-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(gFolder.c_str(), nullptr);
    }
    return gFolder;
}

}  // namespace

std::string TestFilePath(const std::string& name) { return TestFolder() + name; }

// The ASSERT lines return from this function only, so the calling test goes on after a failed
// write.
void WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
    gWrittenFiles.push_back(path);
    DWORD written = 0;
    // An empty file needs no write: `written` stays 0, which equals its size.
    const BOOL ok = bytes.empty() ||
                    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes.size()) << path;
}

std::vector<uint8_t> AfterFiller(size_t size, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes(size, 0xA5);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

void RemoveTestFiles() {
    // The files go first because RemoveDirectoryA takes only an empty folder.
    for (const std::string& path : gWrittenFiles) DeleteFileA(path.c_str());
    gWrittenFiles.clear();
    if (!gFolder.empty()) RemoveDirectoryA(gFolder.c_str());
}
