// What cutconv writes over, and what it leaves: --force replaces regular
// files only, keeping their mode, owner and group; a new file's mode comes
// from the umask, whether written nameless or through a named temporary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/cut_fixtures.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The recorded calls that begin with `start`.
size_t CountCalls(const std::string& record, const std::string& start) {
    size_t count = 0;
    for (const std::string& line : RecordedCalls(record)) count += line.compare(0, start.size(), start) == 0 ? 1 : 0;
    return count;
}

struct stat StatusOf(const std::string& path) {
    struct stat status = {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// With or without --force, a name that is not a regular file is left as it is.
TEST(Replacing, OnlyRegularFilesAreReplaced) {
    ScratchFolder folder;
    WriteBytes(folder / "in.cut", PaddedTo(CutData(8, 1, {1}), 64));
    WriteBytes(folder / "target.png", {'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink("target.png", (folder / "link.png").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.png", (folder / "dangling.png").c_str()), 0);
    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((folder / "folder.png").c_str(), 0755), 0);
    struct Case {
        const char* name;
        const char* says;
        mode_t type;
    };
    std::vector<Case> cases = {
        {"link.png", "is a symbolic link; cutconv writes regular files only", S_IFLNK},
        {"dangling.png", "is a symbolic link", S_IFLNK},
        {"pipe.png", "is a named pipe", S_IFIFO},
        {"folder.png", "is a folder", S_IFDIR},
    };
    // A device of our own (the machine's /dev/null is never put at risk): only root may make one.
    if (geteuid() == 0 && mknod((folder / "device.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.push_back({"device.png", "is a character device", S_IFCHR});
    for (const Case& c : cases) {
        for (const char* force : {"--force", "--jobs=1"}) {
            SCOPED_TRACE(std::string(c.name) + " " + force);
            const ProgramRun run = RunCutconv({force, folder / "in.cut", "-o", folder / c.name});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(Contains(run.err, "not replaced: " + folder / c.name + " " + c.says)) << run.err;
            EXPECT_EQ(StatusOf(folder / c.name).st_mode & S_IFMT, c.type);
        }
    }
    EXPECT_EQ(ReadBytes(folder / "target.png"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // The same in a batch.
    ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((folder / "out/in.png").c_str(), 0644), 0);
    const ProgramRun batch = RunCutconv({"-f", "-d", folder / "out", folder / "in.cut"});
    EXPECT_EQ(batch.exitCode, 1) << batch.out;
    EXPECT_TRUE(Contains(batch.err, "not replaced: " + folder / "out/in.png is a named pipe")) << batch.err;
    EXPECT_TRUE(S_ISFIFO(StatusOf(folder / "out/in.png").st_mode));
}

TEST(Replacing, AReplacedFileKeepsItsModeOwnerAndGroup) {
    ScratchFolder folder;
    std::mt19937 random(93);
    WriteBytes(folder / "in.cut", EncodeForTest(RandomPicture(random, 30, 4, 0.5)));
    const bool root = geteuid() == 0;
    for (mode_t mode : {0600, 0640, 0755}) {
        for (const char* kind : {"nameless", "named"}) {
            SCOPED_TRACE(std::to_string(mode) + " " + kind);
            WriteBytes(folder / "out.pbm", {'o', 'l', 'd'});
            ASSERT_EQ(chmod((folder / "out.pbm").c_str(), mode), 0);
            if (root) {
                ASSERT_EQ(chown((folder / "out.pbm").c_str(), 65534, 65534), 0);
            }
            const bool named = std::string(kind) == "named";
            RunSetting setting;
            setting.environment = RecorderEnvironment(folder / "calls", {named ? "CUTCONV_NO_NAMELESS=1" : "A=1"});
            const ProgramRun run = RunCutconv({"-f", folder / "in.cut", "-o", folder / "out.pbm"}, setting);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const struct stat status = StatusOf(folder / "out.pbm");
            EXPECT_EQ(status.st_mode & 07777, mode);
            EXPECT_EQ(status.st_uid, root ? 65534u : geteuid());
            EXPECT_EQ(status.st_gid, root ? 65534u : getegid());
            EXPECT_EQ(ReadBytes(folder / "out.pbm").size(), 3u + 5 + 4 * 4);  // "P4\n30 4\n" and the rows
            EXPECT_EQ(CountCalls(folder / "calls", "rename " + folder / ".cutconv-"), 1u);
            unlink((folder / "calls").c_str());
        }
    }
    if (!root) GTEST_SKIP() << "owner and group are kept only where the process may set them: run as root to see it";
}

// A new output has the mode the umask leaves of 0666 (0644 under 022), also
// through a named temporary, which mkstemp makes 0600.
TEST(Replacing, ANewFileHasTheModeOfTheUmask) {
    for (int umask : {022, 077, 002}) {
        for (bool named : {false, true}) {
            SCOPED_TRACE(std::to_string(umask) + (named ? ", named temporary" : ", nameless"));
            ScratchFolder folder;
            WriteBytes(folder / "in.cut", PaddedTo(CutData(8, 1, {1}), 64));
            RunSetting setting;
            setting.umask = umask;
            setting.environment = RecorderEnvironment(folder / "calls", {named ? "CUTCONV_NO_NAMELESS=1" : "A=1"});
            ASSERT_EQ(RunCutconv({folder / "in.cut", "-o", folder / "out.png"}, setting).exitCode, 0);
            EXPECT_EQ(StatusOf(folder / "out.png").st_mode & 07777, 0666u & ~static_cast<unsigned>(umask));
            EXPECT_EQ(CountCalls(folder / "calls", "link " + folder / ".cutconv-"), named ? 1u : 0u);
        }
    }
}

// Where the file system has no nameless files, the output waits under a
// temporary name, readable by its owner only (as mkstemp makes it) until it
// is published: a file replaced with --force, a 0600 one say, is never
// exposed, nor is a new one before its time. Its final mode is set only once
// the data are synced.
TEST(Replacing, ANamedTemporaryIsItsOwnersAloneUntilPublished) {
    const struct {
        int replacedMode;  // -1: nothing to replace
        mode_t finalMode;
    } cases[] = {{0600, 0600}, {0640, 0640}, {-1, 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replacedMode);
        ScratchFolder folder;
        WriteBytes(folder / "in.cut", PaddedTo(CutData(8, 1, {1}), 64));
        ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);
        if (c.replacedMode >= 0) {
            WriteBytes(folder / "out/in.png", {'o', 'l', 'd'});
            ASSERT_EQ(chmod((folder / "out/in.png").c_str(), static_cast<mode_t>(c.replacedMode)), 0);
        }
        RunSetting setting;
        setting.environment = RecorderEnvironment(folder / "calls", {"CUTCONV_NO_NAMELESS=1"});
        const ProgramRun run = RunCutconv({"-f", "-d", folder / "out", folder / "in.cut"}, setting);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(StatusOf(folder / "out/in.png").st_mode & 07777, c.finalMode);
        const std::vector<std::string> calls = RecordedCalls(folder / "calls");
        const std::string temporary = "fchmod " + folder / "out/.cutconv-";
        bool synced = false;
        for (const std::string& call : calls) {
            synced = synced || call.rfind("syncfs ", 0) == 0;
            if (call.rfind(temporary, 0) != 0) continue;
            const mode_t mode = static_cast<mode_t>(std::stoul(call.substr(call.rfind(' ') + 1), nullptr, 8));
            EXPECT_TRUE(synced || (mode & 077) == 0) << "others may read it while it waits: " << call;
        }
        EXPECT_TRUE(synced);
        EXPECT_EQ(CountCalls(folder / "calls", "rename " + folder / "out/.cutconv-"), 1u);
    }
}

}  // namespace
