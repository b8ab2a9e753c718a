// The cases that both the native tests (the exports over the kernel stand-in)
// and the Windows tests (the real DLLs under Wine) check: one table each, so
// that the two sides cannot drift apart.
#ifndef TESTS_SUPPORT_EXPORT_CASES_H
#define TESTS_SUPPORT_EXPORT_CASES_H

#include <cstdint>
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

#endif
