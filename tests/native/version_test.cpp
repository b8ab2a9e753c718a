// The version macros of cutload.h against the library's own cutload_version():
// both come from the project's one version line.
#include <gtest/gtest.h>

#include <string>

#include "cutload.h"

TEST(Version, MacrosSpellTheLibrarysVersion) {
    const std::string fromMacros = std::to_string(CUTLOAD_VERSION_MAJOR) + "." +
                                   std::to_string(CUTLOAD_VERSION_MINOR) + "." +
                                   std::to_string(CUTLOAD_VERSION_PATCH);
    EXPECT_EQ(fromMacros, cutload_version());
    EXPECT_STREQ(CUTLOAD_VERSION_STRING, cutload_version());
}

TEST(Version, NumberOrdersVersions) {
    EXPECT_EQ(CUTLOAD_VERSION_NUMBER,
              CUTLOAD_VERSION_MAJOR * 10000 + CUTLOAD_VERSION_MINOR * 100 + CUTLOAD_VERSION_PATCH);
    static_assert(CUTLOAD_VERSION_NUMBER >= 100, "the first release is 0.1.0");
}
