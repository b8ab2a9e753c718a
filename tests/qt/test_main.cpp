// A Qt application around the tests: the plug-in is found and loaded as in
// any Qt program, from QT_PLUGIN_PATH, which ctest points at the build.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv) {
    // The pipe test's writer must see EPIPE, not die, if the reader stops early.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
