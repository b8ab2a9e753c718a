// The export table as the loader sees it: every expected export is found by
// its name and by its ordinal, at the same address.
#include <gtest/gtest.h>

#include "tests/windows/plugin_under_test.h"

namespace {

struct ExpectedExport {
    WORD ordinal;
    const char* name;
};

const ExpectedExport kExpectedExports[] = {
#include "expected_exports.inc"
};

TEST(Exports, EachIsFoundByNameAndByOrdinalAtTheSameAddress) {
    for (const ExpectedExport& expected : kExpectedExports) {
        const FARPROC byName = GetProcAddress(Plugin().module, expected.name);
        const FARPROC byOrdinal = GetProcAddress(Plugin().module, MAKEINTRESOURCEA(expected.ordinal));
        ASSERT_NE(byName, nullptr) << expected.name;
        EXPECT_EQ(byName, byOrdinal) << expected.name << " is not ordinal " << expected.ordinal;
    }
}

TEST(Exports, NamesAreUndecorated) {
    // Decorated stdcall names would mean the export list was not applied.
    EXPECT_EQ(GetProcAddress(Plugin().module, "_GetPicture@28"), nullptr);
    EXPECT_EQ(GetProcAddress(Plugin().module, "GetPicture@28"), nullptr);
}

}  // namespace
