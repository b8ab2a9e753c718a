// GetPluginInfo's table and copy rule, and GetPreview, through the real DLL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/version.h"
#include "tests/windows/plugin_under_test.h"

namespace {

// Fills the buffer beforehand, so a terminator found in it must have been written by the call.
constexpr char kUntouched = '#';

TEST(GetPluginInfo, NameLineCarriesTheProjectVersion) {
    char buffer[256];
    std::memset(buffer, kUntouched, sizeof buffer);
    const int length = Plugin().getPluginInfo(1, buffer, sizeof buffer);
    ASSERT_GT(length, 0);
    // The returned length leaves out the terminator, so it has to stay below the buffer size for
    // buffer[length] to be a valid read.
    ASSERT_LT(length, static_cast<int>(sizeof buffer));
    EXPECT_EQ(buffer[length], '\0');
    const std::string text(buffer, static_cast<size_t>(length));
    EXPECT_NE(text.find(CUTLOAD_VERSION), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << "one line: " << text;
}

TEST(GetPreview, IsNotImplementedAndTouchesNothing) {
    const char data[64] = "CUT_V";
    // Made-up handle values that must survive: unlike a failing GetPicture, this export does not
    // clear its outputs. The arguments cover nulls, memory input and a missing file, and -1 comes
    // back for each.
    HLOCAL info = reinterpret_cast<HLOCAL>(0x1234);
    HLOCAL bits = reinterpret_cast<HLOCAL>(0x5678);
    EXPECT_EQ(Plugin().getPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(Plugin().getPreview(data, sizeof data, 1, &info, &bits, nullptr, 7), -1);
    EXPECT_EQ(Plugin().getPreview("missing.cut", 0, 0, &info, &bits, nullptr, 0), -1);
    EXPECT_EQ(info, reinterpret_cast<HLOCAL>(0x1234));
    EXPECT_EQ(bits, reinterpret_cast<HLOCAL>(0x5678));
}

}  // namespace
