// The main() of the WIC test programs: COM in the multithreaded apartment,
// the tests, the files they wrote removed.
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/windows/test_files.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "COM cannot be started\n");
        return 1;
    }
    int status = RUN_ALL_TESTS();
    // A filter that selects nothing must not pass.
    if (testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "no test was selected\n");
        status = 1;
    }
    RemoveTestFiles();
    CoUninitialize();
    // CTest passes a program only on this line: a process that Wine ends
    // early can exit with 0.
    if (status == 0) std::printf("cutload-wic-tests: every test ran and passed\n");
    return status;
}
