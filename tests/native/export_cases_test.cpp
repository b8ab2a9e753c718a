// The tables of cases the Windows tests check on the real DLLs, here over
// the kernel stand-in: IsSupported, the GetPluginInfo copy rule, and the
// result codes of memory and file input, through the ANSI and the wide exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "picture/spi_interface.h"
#include "plugin/plugin_exports.h"
#include "standin/standin_control.h"
#include "tests/support/export_cases.h"
#include "tests/support/temp_folder.h"

namespace {

// UTF-8 to UTF-16, for names of one or two bytes per character.
std::u16string Utf16(const char* text) {
    std::u16string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p >= 0xC0 && p[1] != 0) {
            out += static_cast<char16_t>((*p & 0x1F) << 6 | (p[1] & 0x3F));
            ++p;
        } else {
            out += static_cast<char16_t>(*p);
        }
    }
    return out;
}

LPCWSTR Wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

void ExpectNothingLive(const std::string& where) {
    const StandinLive live = StandinLiveResources();
    EXPECT_EQ(live.blocks + live.lockedBlocks + live.files + live.mappings + live.views, 0) << where;
}

// One GetPicture or GetPictureW call: the blocks of a success are freed, a
// failure must hand back none.
int PictureResult(bool wide, const void* buffer, LONG_PTR length, unsigned flags, const std::string& where) {
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1), bits = reinterpret_cast<HLOCAL>(0x1);
    const int result = wide ? GetPictureW(static_cast<LPCWSTR>(buffer), length, flags, &info, &bits, nullptr, 0)
                            : GetPicture(static_cast<LPCSTR>(buffer), length, flags, &info, &bits, nullptr, 0);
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

// One GetPictureInfo or GetPictureInfoW call: a failure leaves the record as it was.
int InfoResult(bool wide, const void* buffer, LONG_PTR length, unsigned flags, const std::string& where) {
    PictureInfo info, untouched;
    std::memset(&info, 0xA5, sizeof info);
    std::memcpy(&untouched, &info, sizeof info);
    const int result = wide ? GetPictureInfoW(static_cast<LPCWSTR>(buffer), length, flags, &info)
                            : GetPictureInfo(static_cast<LPCSTR>(buffer), length, flags, &info);
    if (result != 0) {
        EXPECT_EQ(0, std::memcmp(&info, &untouched, sizeof info)) << where;
    }
    ExpectNothingLive(where);
    return result;
}

TEST(ExportCases, IsSupportedTakesNamesAndHeadsAsTheTableSays) {
    for (const IsSupportedCase& c : IsSupportedCases()) {
        const std::vector<uint8_t> head = HostHead(c.head);
        const std::string where = c.name == nullptr ? "no name" : c.name;
        EXPECT_EQ(IsSupported(c.name, head.data()), c.expected) << where;
        const std::u16string wide = c.name == nullptr ? u"" : Utf16(c.name);
        EXPECT_EQ(IsSupportedW(c.name == nullptr ? nullptr : Wide(wide), head.data()), c.expected) << where << " (W)";
    }
}

TEST(ExportCases, GetPluginInfoCopiesAndCutsAsTheTableSays) {
    for (const PluginInfoCase& c : PluginInfoCases()) {
        const std::string where = "index " + std::to_string(c.index) + ", capacity " + std::to_string(c.capacity);
        char narrow[300];
        std::memset(narrow, '#', sizeof narrow);
        EXPECT_EQ(GetPluginInfo(c.index, narrow, c.capacity), c.expected) << where;
        char16_t wide[300];
        for (char16_t& unit : wide) unit = u'#';
        EXPECT_EQ(GetPluginInfoW(c.index, reinterpret_cast<LPWSTR>(wide), c.capacity), c.expected) << where;
        for (size_t i = 0; i < 300; ++i) {
            const char expected = i < c.stored.size() ? c.stored[i] : '#';
            ASSERT_EQ(narrow[i], expected) << where << ", byte " << i;
            ASSERT_EQ(wide[i], static_cast<char16_t>(static_cast<unsigned char>(expected))) << where << ", unit " << i;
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
    TempFolder folder;
    int written = 0;
    for (const FileInputCase& c : FileInputCases()) {
        std::string path = folder.PathOf("missing.cut");
        if (c.kind == FileKind::kFolder) path = folder.path();
        if (c.kind == FileKind::kFile) path = folder.Write("case" + std::to_string(written++) + ".cut", c.bytes);
        const std::u16string widePath = Utf16(path.c_str());
        const LONG_PTR offset = static_cast<LONG_PTR>(c.offset);
        for (bool wide : {false, true}) {
            const std::string where = std::string(c.name) + (wide ? " (W)" : "");
            const void* name = wide ? static_cast<const void*>(widePath.c_str()) : path.c_str();
            EXPECT_EQ(PictureResult(wide, name, offset, 0, where), c.picture) << where;
            EXPECT_EQ(InfoResult(wide, name, offset, 0, where), c.info) << where;
        }
    }
}

}  // namespace
