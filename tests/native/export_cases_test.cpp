// The tables of cases the Windows tests check on the real DLLs, here over
// the kernel stand-in: IsSupported, the GetPluginInfo copy rule, and the
// result codes of memory and file input, through the ANSI and the wide exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/support/export_cases.h"
#include "tests/support/temp_folder.h"

namespace {

void ExpectNothingLive(const std::string& where) {
    const StandinLive live = StandinLiveResources();
    EXPECT_EQ(live.blocks + live.lockedBlocks + live.files + live.mappings + live.views, 0) << where;
}

// GetPicture or GetPictureW: the blocks of a success are freed, a failure
// must hand back none, and nothing may stay alive after either.
int PictureResult(bool wide, const void* buffer, int64_t length, unsigned flags, const std::string& where) {
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1), bits = reinterpret_cast<HLOCAL>(0x1);
    const LONG_PTR passed = static_cast<LONG_PTR>(length);
    const int result = wide ? GetPictureW(static_cast<LPCWSTR>(buffer), passed, flags, &info, &bits, nullptr, 0)
                            : GetPicture(static_cast<LPCSTR>(buffer), passed, flags, &info, &bits, nullptr, 0);
    if (result == 0) {
        EXPECT_NE(info, nullptr) << where;
        EXPECT_NE(bits, nullptr) << where;
        LocalFree(info);
        LocalFree(bits);
    } else {
        EXPECT_EQ(info, nullptr) << where;
        EXPECT_EQ(bits, nullptr) << where;
    }
    ExpectNothingLive(where);
    return result;
}

// GetPictureInfo or GetPictureInfoW: a failure leaves the record as it was.
int InfoResult(bool wide, const void* buffer, int64_t length, unsigned flags, const std::string& where) {
    PictureInfo info, untouched;
    std::memset(&info, 0xA5, sizeof info);
    std::memcpy(&untouched, &info, sizeof info);
    const LONG_PTR passed = static_cast<LONG_PTR>(length);
    const int result = wide ? GetPictureInfoW(static_cast<LPCWSTR>(buffer), passed, flags, &info)
                            : GetPictureInfo(static_cast<LPCSTR>(buffer), passed, flags, &info);
    if (result != 0) {
        EXPECT_EQ(0, std::memcmp(&info, &untouched, sizeof info)) << where;
    }
    ExpectNothingLive(where);
    return result;
}

TEST(ExportCases, IsSupportedTakesNamesAndHeadsAsTheTableSays) {
    CheckIsSupportedCases(IsSupported, [](const char16_t* name, const void* head) {
        return IsSupportedW(reinterpret_cast<LPCWSTR>(name), head);
    });
}

TEST(ExportCases, GetPluginInfoCopiesAndCutsAsTheTableSays) {
    CheckPluginInfoCases(GetPluginInfo, [](int index, char16_t* buffer, int capacity) {
        return GetPluginInfoW(index, reinterpret_cast<LPWSTR>(buffer), capacity);
    });
}

TEST(ExportCases, MemoryInputGivesTheCodesOfTheTable) { CheckMemoryInputCases(PictureResult, InfoResult); }

TEST(ExportCases, FileInputGivesTheCodesOfTheTable) {
    TempFolder folder;
    CheckFileInputCases(
        PictureResult, InfoResult,
        [&](const std::string& name, const std::vector<uint8_t>& bytes) { return folder.Write(name, bytes); },
        folder.path(), folder.PathOf("missing.cut"));
}

}  // namespace
