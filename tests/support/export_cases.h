// The cases that both the native tests (the exports over the kernel stand-in)
// and the Windows tests (the real DLLs under Wine) check: one table each, so
// that the two sides cannot drift apart.
#ifndef TESTS_SUPPORT_EXPORT_CASES_H
#define TESTS_SUPPORT_EXPORT_CASES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a host passes IsSupported as the head: the file's first 2 KB,
// zero-filled past a short file's end.
enum class Head {
    kCutPicture,           // a small CUT picture
    kLowerCaseSignature,   // "CUT_v..."
    kSpaceForUnderscore,   // "CUT V..."
    kZeroInSignature,      // "CU\0_V..."
    kEmptyFile,            // all zero
    kFourBytes,            // "CUT_" and zeros
    kFiveBytes,            // "CUT_V" and zeros: the five bytes are all that is read
};

// 2048 bytes.
std::vector<uint8_t> HostHead(Head head);

struct IsSupportedCase {
    const char* name;  // null: hosts that pass the data without a name
    Head head;
    int expected;
};
const std::vector<IsSupportedCase>& IsSupportedCases();

struct PluginInfoCase {
    int index;
    int capacity;        // the host's buffer length, in characters
    int expected;        // the result: characters stored, without the terminator
    std::string stored;  // what is written, the terminator included when it fits
};
const std::vector<PluginInfoCase>& PluginInfoCases();

// Memory input: GetPicture's and GetPictureInfo's result for each.
constexpr int64_t kWholeData = INT64_MIN;  // the length passed is the data's size
struct MemoryInputCase {
    const char* name;
    std::vector<uint8_t> data;
    bool nullBuffer;  // the buffer passed is null instead of the data
    int64_t length;
    int picture;  // GetPicture
    int info;     // GetPictureInfo
};
const std::vector<MemoryInputCase>& MemoryInputCases();

// File input: a file written with these bytes (or none, or a folder), read
// at an offset.
enum class FileKind { kFile, kMissing, kFolder };
struct FileInputCase {
    const char* name;
    FileKind kind;
    std::vector<uint8_t> bytes;
    int64_t offset;
    int picture;
    int info;
};
const std::vector<FileInputCase>& FileInputCases();

// The checks that run the tables, for either side. Each side says how it
// calls its exports; the wide ones take names in UTF-16.
std::u16string Utf16FromUtf8(const char* text);

void CheckIsSupportedCases(const std::function<int(const char* name, const void* head)>& isSupported,
                           const std::function<int(const char16_t* name, const void* head)>& isSupportedW);

void CheckPluginInfoCases(const std::function<int(int index, char* buffer, int capacity)>& getPluginInfo,
                          const std::function<int(int index, char16_t* buffer, int capacity)>& getPluginInfoW);

// One call of GetPicture or GetPictureInfo (wide: their W twins) on a buffer:
// the data, or a file's name; it checks what a failure must leave untouched
// and returns the result code.
typedef std::function<int(bool wide, const void* buffer, int64_t length, unsigned flags, const std::string& where)>
    InputCall;

void CheckMemoryInputCases(const InputCall& getPicture, const InputCall& getPictureInfo);

// writeFile(name, bytes) writes a file of the side's own and gives its path;
// folder is a folder's path, missing the path of a file that is not there.
void CheckFileInputCases(const InputCall& getPicture, const InputCall& getPictureInfo,
                         const std::function<std::string(const std::string& name, const std::vector<uint8_t>& bytes)>& writeFile,
                         const std::string& folder, const std::string& missing);

#endif
