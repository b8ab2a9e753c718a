// The tables of cases the native tests check over the kernel stand-in, here
// through the real DLL: IsSupported, the GetPluginInfo copy rule, and the
// result codes of memory and file input, through the ANSI and the wide exports.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/export_cases.h"
#include "tests/windows/plugin_under_test.h"
#include "tests/windows/test_files.h"

namespace {

// On Windows wchar_t and char16_t are both 16 bits wide, so copying unit by unit keeps surrogate
// pairs intact.
std::wstring Wide(const std::string& text) {
    const std::u16string utf16 = Utf16FromUtf8(text.c_str());
    return std::wstring(utf16.begin(), utf16.end());
}

// GetPicture or GetPictureW: the blocks of a success are freed with
// LocalFree, a failure must hand back none.
int PictureResult(bool wide, const void* buffer, int64_t length, unsigned flags, const std::string& where) {
    // The made-up handles are not null, so a failing call passes the checks below only if it
    // actively clears both. Leaving them untouched is reported as a failure.
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1111), bits = reinterpret_cast<HLOCAL>(0x2222);
    const LONG_PTR passed = static_cast<LONG_PTR>(length);
    // The buffer is either a path or picture bytes, depending on the flags. It is only cast here,
    // so for the wide export the caller must already supply a path in UTF-16.
    const int result =
        wide ? Plugin().getPictureW(static_cast<LPCWSTR>(buffer), passed, flags, &info, &bits, nullptr, 0)
             : Plugin().getPicture(static_cast<LPCSTR>(buffer), passed, flags, &info, &bits, nullptr, 0);
    if (result == 0) {
        // LocalFree returns null on success and the handle itself on failure, so this also checks
        // that the block can be freed the way a host would do it.
        EXPECT_EQ(LocalFree(info), nullptr) << where;
        EXPECT_EQ(LocalFree(bits), nullptr) << where;
    } else {
        EXPECT_EQ(info, nullptr) << where;
        EXPECT_EQ(bits, nullptr) << where;
    }
    return result;
}

// GetPictureInfo or GetPictureInfoW: a failure leaves the record as it was.
int InfoResult(bool wide, const void* buffer, int64_t length, unsigned flags, const std::string& where) {
    // Raw bytes are used instead of a PictureInfo so that a write to any byte of the record shows,
    // including padding between fields.
    uint8_t record[sizeof(PictureInfo)];
    std::memset(record, 0xCD, sizeof record);
    PictureInfo* info = reinterpret_cast<PictureInfo*>(record);
    const LONG_PTR passed = static_cast<LONG_PTR>(length);
    const int result = wide ? Plugin().getPictureInfoW(static_cast<LPCWSTR>(buffer), passed, flags, info)
                            : Plugin().getPictureInfo(static_cast<LPCSTR>(buffer), passed, flags, info);
    if (result != 0) {
        for (uint8_t byte : record) EXPECT_EQ(byte, 0xCD) << where << ": a failed query wrote the record";
    }
    return result;
}

TEST(ExportCases, IsSupportedTakesNamesAndHeadsAsTheTableSays) {
    // The ANSI export fits the table's signature directly. The wide one needs a lambda, because
    // char16_t and wchar_t are distinct types even where their size is the same.
    CheckIsSupportedCases(Plugin().isSupported, [](const char16_t* name, const void* head) {
        return Plugin().isSupportedW(reinterpret_cast<LPCWSTR>(name), head);
    });
}

TEST(ExportCases, GetPluginInfoCopiesAndCutsAsTheTableSays) {
    // The capacity is passed on unchanged: it counts characters of the export's own width, not
    // bytes.
    CheckPluginInfoCases(Plugin().getPluginInfo, [](int index, char16_t* buffer, int capacity) {
        return Plugin().getPluginInfoW(index, reinterpret_cast<LPWSTR>(buffer), capacity);
    });
}

// Both helpers take the wide flag as their first argument, so one table can drive the ANSI and the
// wide exports.
TEST(ExportCases, MemoryInputGivesTheCodesOfTheTable) { CheckMemoryInputCases(PictureResult, InfoResult); }

TEST(ExportCases, FileInputGivesTheCodesOfTheTable) {
    std::string folder = TestFilePath("");
    folder.pop_back();  // the folder itself, without its trailing backslash
    // The table supplies names and contents, and the lambda turns each into a real file and
    // returns its path. The last two arguments are paths that name no readable picture file: a
    // folder, and a name this test does not create.
    CheckFileInputCases(
        PictureResult, InfoResult,
        [](const std::string& name, const std::vector<uint8_t>& bytes) {
            const std::string path = TestFilePath(name);
            WriteTestFile(path, bytes);
            return path;
        },
        folder, TestFilePath("missing.cut"));
}

// A host's null pointer gives 8 and nothing is touched.
TEST(NullPointers, GiveEightAndTouchNothing) {
    const std::vector<uint8_t> data = HostHead(Head::kCutPicture);
    const LPCSTR memory = reinterpret_cast<LPCSTR>(data.data());
    const std::string path = TestFilePath("null-pointers.cut");
    WriteTestFile(path, data);
    const std::wstring widePath = Wide(path);
    HLOCAL sentinel = reinterpret_cast<HLOCAL>(0x1234);
    // One handle is shared by the calls that receive a valid out pointer. It is compared once
    // after all of them, so a write by one shows even though the message cannot tell which.
    HLOCAL handle = sentinel;
    // The calls run while the array is being initialized, in the order listed, so every result is
    // in before the first check. Each takes a readable picture, which leaves the null pointer as
    // the reason for the 8.
    const struct {
        const char* what;
        int result;
    } calls[] = {
        {"GetPicture without info out", Plugin().getPicture(memory, 64, 1, nullptr, &handle, nullptr, 0)},
        {"GetPicture without bits out", Plugin().getPicture(memory, 64, 1, &handle, nullptr, nullptr, 0)},
        {"GetPicture from a file without info out", Plugin().getPicture(path.c_str(), 0, 0, nullptr, &handle, nullptr, 0)},
        {"GetPictureW without bits out", Plugin().getPictureW(widePath.c_str(), 0, 0, &handle, nullptr, nullptr, 0)},
        {"GetPictureInfo without a record", Plugin().getPictureInfo(memory, 64, 1, nullptr)},
        {"GetPictureInfo from a file without a record", Plugin().getPictureInfo(path.c_str(), 0, 0, nullptr)},
        {"GetPictureInfoW without a record", Plugin().getPictureInfoW(widePath.c_str(), 0, 0, nullptr)},
    };
    for (const auto& call : calls) EXPECT_EQ(call.result, 8) << call.what;
    EXPECT_EQ(handle, sentinel) << "an out handle was written";
    // getPreview stands outside the table because its expected answer is -1, not 8, even with
    // every pointer null.
    EXPECT_EQ(Plugin().getPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), -1);
}

}  // namespace
