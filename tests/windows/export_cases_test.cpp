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

std::wstring Utf16(const char* text) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], units);
    wide.resize(wide.size() - 1);
    return wide;
}

// One GetPicture or GetPictureW call: the blocks of a success are freed with
// LocalFree, a failure must hand back none.
int PictureResult(bool wide, const void* buffer, LONG_PTR length, unsigned flags, const std::string& where) {
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1111), bits = reinterpret_cast<HLOCAL>(0x2222);
    const int result =
        wide ? Plugin().getPictureW(static_cast<LPCWSTR>(buffer), length, flags, &info, &bits, nullptr, 0)
             : Plugin().getPicture(static_cast<LPCSTR>(buffer), length, flags, &info, &bits, nullptr, 0);
    if (result == 0) {
        EXPECT_EQ(LocalFree(info), nullptr) << where;
        EXPECT_EQ(LocalFree(bits), nullptr) << where;
    } else {
        EXPECT_EQ(info, nullptr) << where;
        EXPECT_EQ(bits, nullptr) << where;
    }
    return result;
}

// One GetPictureInfo or GetPictureInfoW call: a failure leaves the record as it was.
int InfoResult(bool wide, const void* buffer, LONG_PTR length, unsigned flags, const std::string& where) {
    uint8_t record[sizeof(PictureInfo)];
    std::memset(record, 0xCD, sizeof record);
    PictureInfo* info = reinterpret_cast<PictureInfo*>(record);
    const int result = wide ? Plugin().getPictureInfoW(static_cast<LPCWSTR>(buffer), length, flags, info)
                            : Plugin().getPictureInfo(static_cast<LPCSTR>(buffer), length, flags, info);
    if (result != 0) {
        for (uint8_t byte : record) EXPECT_EQ(byte, 0xCD) << where << ": a failed query wrote the record";
    }
    return result;
}

TEST(ExportCases, IsSupportedTakesNamesAndHeadsAsTheTableSays) {
    for (const IsSupportedCase& c : IsSupportedCases()) {
        const std::vector<uint8_t> head = HostHead(c.head);
        const std::string where = c.name == nullptr ? "no name" : c.name;
        EXPECT_EQ(Plugin().isSupported(c.name, head.data()), c.expected) << where;
        const std::wstring wide = c.name == nullptr ? L"" : Utf16(c.name);
        EXPECT_EQ(Plugin().isSupportedW(c.name == nullptr ? nullptr : wide.c_str(), head.data()), c.expected)
            << where << " (W)";
    }
}

TEST(ExportCases, GetPluginInfoCopiesAndCutsAsTheTableSays) {
    for (const PluginInfoCase& c : PluginInfoCases()) {
        const std::string where = "index " + std::to_string(c.index) + ", capacity " + std::to_string(c.capacity);
        char narrow[300];
        std::memset(narrow, '#', sizeof narrow);
        EXPECT_EQ(Plugin().getPluginInfo(c.index, narrow, c.capacity), c.expected) << where;
        wchar_t wide[300];
        for (wchar_t& unit : wide) unit = L'#';
        EXPECT_EQ(Plugin().getPluginInfoW(c.index, wide, c.capacity), c.expected) << where;
        for (size_t i = 0; i < 300; ++i) {
            const char expected = i < c.stored.size() ? c.stored[i] : '#';
            ASSERT_EQ(narrow[i], expected) << where << ", byte " << i;
            ASSERT_EQ(wide[i], static_cast<wchar_t>(static_cast<unsigned char>(expected))) << where << ", unit " << i;
        }
    }
}

TEST(ExportCases, MemoryInputGivesTheCodesOfTheTable) {
    for (const MemoryInputCase& c : MemoryInputCases()) {
        const void* buffer = c.nullBuffer ? nullptr : c.data.data();
        const LONG_PTR length = c.length == kWholeData ? static_cast<LONG_PTR>(c.data.size()) : c.length;
        for (bool wide : {false, true}) {
            const std::string where = std::string(c.name) + (wide ? " (W)" : "");
            EXPECT_EQ(PictureResult(wide, buffer, length, 1, where), c.picture) << where;
            EXPECT_EQ(InfoResult(wide, buffer, length, 1, where), c.info) << where;
        }
    }
}

TEST(ExportCases, FileInputGivesTheCodesOfTheTable) {
    int written = 0;
    for (const FileInputCase& c : FileInputCases()) {
        std::string path = TestFilePath("missing.cut");
        if (c.kind == FileKind::kFolder) {
            path = TestFilePath("");
            path.pop_back();  // the folder itself, without its trailing backslash
        }
        if (c.kind == FileKind::kFile) {
            path = TestFilePath("case" + std::to_string(written++) + ".cut");
            WriteTestFile(path, c.bytes);
        }
        const std::wstring widePath = Utf16(path.c_str());
        const LONG_PTR offset = static_cast<LONG_PTR>(c.offset);
        for (bool wide : {false, true}) {
            const std::string where = std::string(c.name) + (wide ? " (W)" : "");
            const void* name = wide ? static_cast<const void*>(widePath.c_str()) : path.c_str();
            EXPECT_EQ(PictureResult(wide, name, offset, 0, where), c.picture) << where;
            EXPECT_EQ(InfoResult(wide, name, offset, 0, where), c.info) << where;
        }
    }
}

// A host's null pointer gives 8 and nothing is touched.
TEST(NullPointers, GiveEightAndTouchNothing) {
    const std::vector<uint8_t> data = HostHead(Head::kCutPicture);
    const LPCSTR memory = reinterpret_cast<LPCSTR>(data.data());
    const std::string path = TestFilePath("null-pointers.cut");
    WriteTestFile(path, data);
    const std::wstring widePath = Utf16(path.c_str());
    HLOCAL sentinel = reinterpret_cast<HLOCAL>(0x1234);
    HLOCAL handle = sentinel;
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
    EXPECT_EQ(Plugin().getPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), -1);
}

}  // namespace
