// Every Windows test program: load the plug-in once, run the tests, remove
// the files they wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/windows/plugin_under_test.h"
#include "tests/windows/test_files.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string error;
    if (!LoadPluginUnderTest(&error)) {
        std::fprintf(stderr, "cannot test the plug-in: %s\n", error.c_str());
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    RemoveTestFiles();
    // CTest passes a program only on this line: a process that Wine ends
    // early can exit with 0.
    if (status == 0) std::printf("cutload-windows-tests: every test ran and passed\n");
    return status;
}
