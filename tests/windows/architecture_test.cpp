// What differs between the builds: the version resource both carry, and the
// pointer-sized lengths and offsets of the 64-bit interface.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/version.h"
#include "tests/support/cut_fixtures.h"
#include "tests/windows/plugin_under_test.h"
#include "tests/windows/test_files.h"

namespace {

// The version macros, the resource strings and the text returned by getPluginInfo must agree, so a
// version changed in only one of them fails here.
TEST(VersionResource, CarriesTheVersionOfTheInformationString) {
    const std::string path = PluginPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << path;
    std::vector<uint8_t> resource(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, resource.data()));

    // VerQueryValueA hands back pointers into the resource buffer, so nothing is freed and the
    // vector must outlive them.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueA(resource.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    // Each DWORD packs two 16-bit parts. Version 1.2 would give 0x00010002 here, and a patch of 3
    // gives 0x00030000 below, with the low word required to be 0.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(CUTLOAD_VERSION_MAJOR << 16 | CUTLOAD_VERSION_MINOR));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(CUTLOAD_VERSION_PATCH << 16));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    char info[256] = {};
    const int length = Plugin().getPluginInfo(1, info, sizeof info);
    const std::string informationString(info, static_cast<size_t>(length));
    for (const char* field : {"ProductVersion", "FileVersion", "ProductName", "FileDescription", "OriginalFilename"}) {
        char* value = nullptr;
        UINT valueSize = 0;
        // The eight hex digits select the string table by language and code page. Strings stored
        // under another pair would not be found.
        const std::string query = std::string("\\StringFileInfo\\040904B0\\") + field;
        ASSERT_TRUE(VerQueryValueA(resource.data(), query.c_str(), reinterpret_cast<void**>(&value), &valueSize))
            << field;
        const std::string text(value);
        EXPECT_FALSE(text.empty()) << field;
        // Of the five fields, this picks ProductVersion and FileVersion. The others only have to
        // be present and not empty.
        if (std::strstr(field, "Version") != nullptr) {
            EXPECT_EQ(text, CUTLOAD_VERSION) << field;
            EXPECT_NE(informationString.find(text), std::string::npos) << informationString;
        }
        if (std::string(field) == "OriginalFilename") {
            // The pointer size tells the builds apart: 8 bytes expects the .sph name, otherwise
            // .spi.
            EXPECT_EQ(text, sizeof(void*) == 8 ? "cutload.sph" : "cutload.spi");
        }
    }
}

#ifdef _WIN64

// An offset cut to its low 32 bits would land on the picture at offset 0.
TEST(PointerSizedArguments, FileOffsetsAboveFourGiBAreNotCut) {
    const std::string path = TestFilePath("offset-above-4gib.cut");
    WriteTestFile(path, PaddedTo(CutData(16, 2, {0x01, 0x01}), 64));
    const LONG_PTR aboveFourGiB = static_cast<LONG_PTR>(1) << 32;
    // Success at offset 0 shows that the file holds a readable picture, so the failure on the next
    // line comes from the offset alone.
    EXPECT_EQ(DecodeFromFile(path, 0).result, 0);
    EXPECT_EQ(DecodeFromFile(path, aboveFourGiB).result, 8);
    PictureInfo header;
    EXPECT_EQ(Plugin().getPictureInfo(path.c_str(), 0, 0, &header), 0);
    // The same offset past the end gives 2 here, while the decode above gives 8.
    EXPECT_EQ(Plugin().getPictureInfo(path.c_str(), aboveFourGiB, 0, &header), 2);
}

// A length cut to its low 32 bits (here 10) would be too short for a picture.
TEST(PointerSizedArguments, MemoryLengthsAboveFourGiBAreNotCut) {
    // The sum is 0x10000000A, whose low 32 bits are 10. SIZE_T must be widened before the shift,
    // since shifting a 32-bit 1 by 32 is undefined.
    const SIZE_T size = (static_cast<SIZE_T>(1) << 32) + 10;
    // The whole range is committed so that every byte of the stated length is readable. Committed
    // pages start as zeros and take physical memory only when touched, so the test writes just the
    // picture at the front.
    uint8_t* memory = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(memory, nullptr) << "cannot commit 4 GiB of address space: error " << GetLastError();
    const std::vector<uint8_t> data = PaddedTo(CutData(16, 2, {0x01, 0x01}), 64);
    std::memcpy(memory, data.data(), data.size());
    HLOCAL info = nullptr, bits = nullptr;
    EXPECT_EQ(Plugin().getPicture(reinterpret_cast<LPCSTR>(memory), static_cast<LONG_PTR>(size), 1, &info, &bits,
                                  nullptr, 0),
              0);
    // Both handles started as null, which LocalFree accepts, so this also works when the call
    // failed without setting them.
    LocalFree(info);
    LocalFree(bits);
    PictureInfo header;
    EXPECT_EQ(Plugin().getPictureInfo(reinterpret_cast<LPCSTR>(memory), static_cast<LONG_PTR>(size), 1, &header), 0);
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    VirtualFree(memory, 0, MEM_RELEASE);
}

// The callback data argument is pointer-sized too: a value above 32 bits is
// accepted like any other.
TEST(PointerSizedArguments, CallbackDataOfAnyWidthIsAccepted) {
    HLOCAL info = nullptr, bits = nullptr;
    const std::vector<uint8_t> data = PaddedTo(CutData(16, 2, {0x01, 0x01}), 64);
    // The callback itself is null, so this covers acceptance of the value, not its delivery to a
    // callback.
    EXPECT_EQ(Plugin().getPicture(reinterpret_cast<LPCSTR>(data.data()), 64, 1, &info, &bits, nullptr,
                                  static_cast<LONG_PTR>(0x123456789ABCDEFLL)),
              0);
    LocalFree(info);
    LocalFree(bits);
}

#endif

}  // namespace
