// What no output shows: the order in which cutconv makes its outputs durable
// and puts them in place, seen by the file call recorder loaded into the
// program, and a name that another program takes after every check.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/cut_fixtures.h"

namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The index of the first recorded call that begins with `start` and ends with `end`; -1 when none does.
long Find(const std::vector<std::string>& calls, const std::string& start, const std::string& end = "") {
    for (size_t i = 0; i < calls.size(); ++i) {
        if (StartsWith(calls[i], start) && EndsWith(calls[i], end)) return static_cast<long>(i);
    }
    return -1;
}

long FindLast(const std::vector<std::string>& calls, const std::string& start, const std::string& end) {
    long last = -1;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (StartsWith(calls[i], start) && EndsWith(calls[i], end)) last = static_cast<long>(i);
    }
    return last;
}

std::string Joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += "\n  " + call;
    return text;
}

struct Kind {
    const char* what;
    const char* environment;  // for the recorder
    const char* linkCall;     // the call that puts the output in place
};
const Kind kKinds[] = {{"nameless file", "A=1", "linkat /proc/self/fd/"},
                       {"named temporary file", "CUTCONV_NO_NAMELESS=1", "link "}};

// One conversion: its data is durable before its name is, and its name before it returns.
TEST(Durability, AConversionSyncsTheDataThenLinksThenSyncsTheFolder) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ScratchFolder folder;
        WriteBytes(folder / "in.cut", PaddedTo(CutData(8, 1, {1}), 64));
        RunSetting setting;
        setting.environment = RecorderEnvironment(folder / "calls", {kind.environment});
        ASSERT_EQ(RunCutconv({folder / "in.cut", "-o", folder / "out.png"}, setting).exitCode, 0);
        const std::vector<std::string> calls = RecordedCalls(folder / "calls");
        const long dataSync = Find(calls, "fdatasync " + folder.path() + "/");
        const long linked = Find(calls, kind.linkCall, " " + folder / "out.png");
        const long folderSync = Find(calls, "fsync " + folder.path(), folder.path());
        EXPECT_NE(dataSync, -1) << Joined(calls);
        EXPECT_NE(linked, -1) << Joined(calls);
        EXPECT_NE(folderSync, -1) << Joined(calls);
        EXPECT_LT(dataSync, linked) << Joined(calls);
        EXPECT_LT(linked, folderSync) << Joined(calls);
    }
}

// A batch pays for one sync of its file system before any name, then syncs each output folder after its names.
TEST(Durability, ABatchSyncsOnceBeforeTheNamesAndTheFoldersAfterThem) {
    ScratchFolder folder;
    std::mt19937 random(94);
    std::vector<std::string> arguments = {"-j", "3", "-r", "-d", folder / "out"};
    for (const char* name : {"in/a.cut", "in/b.cut", "in/deep/c.cut"}) {
        ASSERT_EQ(MakeFoldersForTest(FolderOfForTest(folder / name)), true);
        WriteBytes(folder / name, EncodeForTest(RandomPicture(random, 64, 16, 0.3)));
    }
    ASSERT_TRUE(MakeFoldersForTest(folder / "out"));
    arguments.push_back(folder / "in");
    RunSetting setting;
    setting.environment = RecorderEnvironment(folder / "calls");
    const ProgramRun run = RunCutconv(arguments, setting);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> calls = RecordedCalls(folder / "calls");
    const long syncs = std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return StartsWith(call, "syncfs "); });
    EXPECT_EQ(syncs, 1) << Joined(calls);
    EXPECT_EQ(Find(calls, "fdatasync "), -1) << "a sync per file" << Joined(calls);
    const long syncfs = Find(calls, "syncfs ");
    for (const char* output : {"out/a.png", "out/b.png", "out/deep/c.png"}) {
        SCOPED_TRACE(output);
        const long linked = Find(calls, "linkat /proc/self/fd/", " " + folder / output);
        EXPECT_LT(syncfs, linked) << Joined(calls);
        const std::string outputFolder = FolderOfForTest(folder / output);
        const long folderSync = FindLast(calls, "fsync ", " " + outputFolder);
        EXPECT_LT(linked, folderSync) << Joined(calls);
    }
}

// Another program takes the output's name after cutconv's last look and
// before the link: the link is what refuses, and the file stays its own.
TEST(Durability, ANameTakenAfterTheChecksIsNeverOverwritten) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ScratchFolder folder;
        WriteBytes(folder / "in.cut", PaddedTo(CutData(8, 1, {1}), 64));
        RunSetting setting;
        setting.environment = RecorderEnvironment(folder / "calls", {kind.environment, "CUTCONV_PLANT=" + folder / "out.png"});
        const ProgramRun run = RunCutconv({folder / "in.cut", "-o", folder / "out.png"}, setting);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("not overwritten: " + folder / "out.png is there already"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(folder / "out.png"), (std::vector<uint8_t>{'p', 'l', 'a', 'n', 't', 'e', 'd'}));
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"calls", "in.cut", "out.png"}));
        EXPECT_NE(Find(RecordedCalls(folder / "calls"), kind.linkCall, " " + folder / "out.png"), -1) << "not planted at the link";
    }
}

}  // namespace
