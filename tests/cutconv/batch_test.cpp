// Batches as a user runs them: folders searched below, the progress line on
// a terminal of any width, and interrupted batches.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/cut_fixtures.h"
#include "tools/cutconv/program/batch.h"
#include "tools/cutconv/formats/netpbm_format.h"
#include "tools/cutconv/formats/bit_picture.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The smallest sound input: a 52-byte header and one record whose length byte 1 counts just
// itself, 53 bytes in all, padded to the 64 that a CUT picture must have.
std::vector<uint8_t> SmallCut() { return PaddedTo(CutData(8, 1, {1}), 64); }

// A failed ASSERT returns from this helper alone. The calling test runs on and fails later on the
// folder that is not there.
void MakeFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

TEST(Batch, RecursiveFindsEveryCutFileAndKeepsTheSubFolders) {
    ScratchFolder folder;
    MakeFolder(folder / "in");
    MakeFolder(folder / "in/deep");
    MakeFolder(folder / "in/deep/deeper");
    MakeFolder(folder / "out");
    WriteBytes(folder / "in/top.cut", SmallCut());
    WriteBytes(folder / "in/deep/UPPER.CUT", SmallCut());
    WriteBytes(folder / "in/deep/deeper/x.Cut", SmallCut());
    WriteBytes(folder / "in/deep/notes.txt", {'n', 'o'});
    WriteBytes(folder / "single.cut", SmallCut());

    // Three files lie below "in", with their extensions in three different mixes of case, and one
    // is named directly, which makes 4. The text file is passed over without counting as a
    // failure.
    const ProgramRun run = RunCutconv({"-d", folder / "out", "-r", folder / "in", folder / "single.cut"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "4 converted, 0 failed\n");
    EXPECT_EQ(folder.Names("out"), (std::vector<std::string>{"deep", "single.png", "top.png"}));
    // Sub-folders are rebuilt relative to the folder given with -r, so "in" itself does not appear
    // in the output. Names sorts by byte value, which puts upper-case "UPPER.png" before "deeper".
    EXPECT_EQ(folder.Names("out/deep"), (std::vector<std::string>{"UPPER.png", "deeper"}));
    EXPECT_EQ(folder.Names("out/deep/deeper"), std::vector<std::string>{"x.png"});

    // Without -r a folder is an input that cannot be read.
    const ProgramRun flat = RunCutconv({"-d", folder / "out", folder / "in"});
    EXPECT_EQ(flat.exitCode, 1);
    EXPECT_TRUE(Contains(flat.err, "cannot read the input")) << flat.err;
}

// The batch waits on a named pipe, so it runs longer than the progress
// line's delay however fast the machine is.
TEST(Batch, ProgressFitsTheTerminalAndShowsTheFigures) {
    // One width on each side of the 60 columns that the check for the bar uses below.
    for (unsigned short columns : {40, 120}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        ScratchFolder folder;
        WriteBytes(folder / "a.cut", SmallCut());
        // Row 1 claims 0x20 = 32 bytes, but its record starts at byte 53 of 64 and has 11 left.
        // This input therefore fails, which gives the progress line its "1 failed" and the program
        // its exit code 1.
        WriteBytes(folder / "broken.cut", PaddedTo(CutData(16, 2, {0x01, 0x20}), 64));
        ASSERT_EQ(mkfifo((folder / "slow.cut").c_str(), 0600), 0);
        BackgroundCutconv program({"-j", "2", "-d", folder.path(), folder / "a.cut", folder / "broken.cut",
                                   folder / "slow.cut"},
                                  columns);
        // The pipe holds the third input back meanwhile, so the other two can finish and be
        // counted in a progress line before the batch ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        FeedPipe(folder / "slow.cut", SmallCut());
        // The terminal is read to its end before Wait. In the other order the program could block
        // on a full terminal buffer while the test waits for it to exit.
        const std::string shown = program.ReadTerminal();
        EXPECT_EQ(program.Wait(), 1);

        bool sawFigures = false;
        size_t start = 0;
        while (start < shown.size()) {
            // A carriage return redraws the line in place and a newline ends it, so each piece
            // between them is one state of the line as the user saw it.
            const size_t end = shown.find_first_of("\r\n", start);
            std::string line = shown.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // The escape sequence that clears the rest of the line takes up no columns, so it is
            // cut off before the length is measured.
            const size_t clear = line.find("\033[K");
            if (clear != std::string::npos) line.erase(clear);
            if (Contains(line, "files/s")) {  // a progress line, not the failure list
                // Strictly less than the width: a line that reaches the last column can make a
                // terminal wrap, and the next redraw would then start one row too low.
                EXPECT_LT(line.size(), columns) << line;
                // All three figures must stand in the same line. Finding them spread over several
                // redraws does not count.
                sawFigures = sawFigures || (Contains(line, "/3") && Contains(line, "%") && Contains(line, "1 failed"));
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
        EXPECT_TRUE(sawFigures) << shown;
        // The bar must be there at 120 columns and absent at 40, so the comparison checks both
        // directions.
        EXPECT_EQ(columns > 60, Contains(shown, "[#")) << shown;
        EXPECT_TRUE(Contains(shown, "2 converted, 1 failed")) << shown;
    }
}

// Interrupted while one input has not yet arrived: the program exits with
// 128 + the signal, and leaves whole outputs or none, and no temporary file.
TEST(Batch, AnInterruptLeavesNoTemporaryFile) {
    const struct {
        int signal;
        int exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        ScratchFolder folder;
        MakeFolder(folder / "out");
        std::mt19937 random(66);
        const TestPicture picture = RandomPicture(random, 300, 200, 0.3);
        WriteBytes(folder / "a.cut", EncodeForTest(picture));
        ASSERT_EQ(mkfifo((folder / "slow.cut").c_str(), 0600), 0);
        // With 0 columns the program gets no terminal. Nothing is ever written to slow.cut, so the
        // batch cannot end by itself before the signal comes.
        BackgroundCutconv program({"-j", "2", "-d", folder / "out", folder / "a.cut", folder / "slow.cut"}, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(kill(program.pid(), c.signal), 0);
        // Wait returns -1 for a process that a signal ended, so this also demands that the program
        // catches the signal and exits by itself.
        EXPECT_EQ(program.Wait(), c.exitCode);
        // The loop may run zero times: whether a.png was finished before the signal depends on
        // timing, and both outcomes are allowed.
        for (const std::string& name : folder.Names("out")) {
            EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
            EXPECT_EQ(name, "a.png");
            // ReadPngForTest reads up to the end of the PNG and reports a failure when libpng
            // stops early, so a cut-off file is caught here.
            EXPECT_EQ(ReadPngForTest(ReadBytes(folder / "out/a.png")).height, 200u);
        }
    }
}

// The batch is killed after the sync of its outputs, or after some of them
// are in place: every output is whole or absent, and no temporary file is left.
TEST(Batch, AKillAfterTheSyncLeavesWholeOutputsOrNone) {
    std::mt19937 random(72);
    std::vector<TestPicture> pictures;
    // At width 400 a row fills exactly 50 bytes and has no pad bits, so the decoded rows can be
    // compared with these directly.
    for (int i = 0; i < 4; ++i) pictures.push_back(WithoutPadBits(RandomPicture(random, 400, 300, 0.4)));
    for (size_t killAfter : {0, 2}) {  // published outputs when the batch dies
        SCOPED_TRACE(killAfter);
        ScratchFolder folder;
        MakeFolder(folder / "out");
        std::vector<BatchJob> jobs;
        for (size_t i = 0; i < pictures.size(); ++i) {
            const std::string name = "p" + std::to_string(i);
            WriteBytes(folder / (name + ".cut"), EncodeForTest(pictures[i]));
            jobs.push_back({folder / (name + ".cut"), folder / ("out/" + name + ".pbm"), ConvertResult()});
        }
        // The batch runs in a child because SIGKILL cannot be caught and would otherwise end the
        // test program itself.
        const pid_t child = fork();
        if (child == 0) {
            PublishHooks hooks;
            // With killAfter 0 the child dies before anything is published. With 2 this hook stays
            // unset and the one below fires at the second published output.
            if (killAfter == 0) hooks.afterSync = [] { raise(SIGKILL); };
            hooks.afterPublish = [killAfter](size_t published) {
                if (published == killAfter) raise(SIGKILL);
            };
            ConvertOptions options;
            options.format = PictureFormat::kPbm;
            RunBatch(jobs, options, 2, nullptr, &hooks);
            // Reached just when no hook fired, and the WIFSIGNALED check then fails the test.
            // Leaving by _exit also skips the destructor of the copied ScratchFolder, which would
            // delete the parent's files.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const std::vector<std::string> names = folder.Names("out");
        // An exact count, 0 or 2: outputs that were synced but not yet published must not be
        // visible under any name.
        EXPECT_EQ(names.size(), killAfter);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            ASSERT_EQ(name[0], 'p') << "a temporary file is left";
            // The digit in the name leads back to the source, so "p2.pbm" is compared with
            // pictures[2]. One digit is enough for four pictures.
            const TestPicture& picture = pictures[static_cast<size_t>(name[1] - '0')];
            EXPECT_EQ(ReadBytes(folder / ("out/" + name)).size(), 11u + 50 * 300) << "not whole";  // "P4\n400 300\n" and the rows
            BitPicture read;
            const std::vector<uint8_t> pbm = ReadBytes(folder / ("out/" + name));
            ASSERT_EQ(DecodeNetpbm(pbm.data(), pbm.size(), &read).fault, ConvertFault::kNone);
            EXPECT_EQ(RowsOf(read), picture.rows);
        }
    }
}

TEST(Batch, TheDefaultThreadCountFollowsTheAffinityMask) {
    // The mask is narrowed in a child, so the test program and the tests after this one keep all
    // their processors.
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) _exit(90);
        // The search starts from the current mask because processor 0 need not be in it, for
        // instance inside a container.
        int first = 0;
        while (!CPU_ISSET(first, &allowed)) ++first;
        CPU_ZERO(&allowed);
        CPU_SET(first, &allowed);
        if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) _exit(91);
        // Separate exit codes tell a mask that could not be read (90) or set (91) from a wrong
        // thread count (92).
        _exit(DefaultThreadCount() == 1 ? 0 : 92);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// As root no folder is unreadable: the batch then runs as nobody.
TEST(Batch, AFolderThatCannotBeReadIsAFailure) {
    ScratchFolder folder;
    // mkdtemp makes the folder for its owner alone, so without this the batch running as another
    // user could not reach anything inside.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    MakeFolder(folder / "in");
    MakeFolder(folder / "in/locked");
    MakeFolder(folder / "out");
    ASSERT_EQ(chmod((folder / "out").c_str(), 0777), 0);
    WriteBytes(folder / "in/a.cut", SmallCut());
    WriteBytes(folder / "in/locked/b.cut", SmallCut());
    ASSERT_EQ(chmod((folder / "in/locked").c_str(), 0), 0);
    RunSetting nobody;
    nobody.unprivileged = true;
    const ProgramRun run = RunCutconv({"-r", "-d", folder / "out", folder / "in"}, nobody);
    // The mode is restored before the checks, because the ScratchFolder destructor has to list
    // this folder to remove it, which a user other than root could not do at mode 0.
    ASSERT_EQ(chmod((folder / "in/locked").c_str(), 0755), 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "1 converted, 1 failed\n");
    EXPECT_EQ(run.err, "  " + folder / "in/locked" + ": cannot read the input: cannot read the folder: Permission denied\n");
    // The readable part of the tree is still converted, and no empty "locked" folder appears among
    // the outputs.
    EXPECT_EQ(folder.Names("out"), std::vector<std::string>{"a.png"});
}

// To CUT, a folder stands for the pictures of every other format cutconv reads.
TEST(Batch, RecursiveToCutCollectsEveryPictureCutconvReads) {
    ScratchFolder folder;
    MakeFolder(folder / "in");
    MakeFolder(folder / "in/deep");
    MakeFolder(folder / "out");
    std::vector<uint8_t> pbm;
    BitPicture picture;
    picture.Reset(8, 1);
    picture.Row(0)[0] = 0x5A;
    ASSERT_EQ(EncodePbm(picture, &pbm).fault, ConvertFault::kNone);
    // Each base name is used once, since all outputs end in .cut and two equal names in one folder
    // would collide.
    for (const char* name : {"in/a.pbm", "in/b.PNM", "in/deep/c.pgm", "in/deep/d.ppm", "in/e.pam", "in/f.bmp", "in/g.png"})
        WriteBytes(folder / name, pbm);  // the content decides the format, the name only the collecting
    WriteBytes(folder / "in/h.cut", SmallCut());
    WriteBytes(folder / "in/notes.txt", {'n', 'o'});
    const ProgramRun run = RunCutconv({"--format", "cut", "-r", "-d", folder / "out", folder / "in"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Seven, not eight: h.cut already has the target format and is not collected, nor is the text
    // file.
    EXPECT_EQ(run.out, "7 converted, 0 failed\n");
    EXPECT_EQ(folder.Names("out"), (std::vector<std::string>{"a.cut", "b.cut", "deep", "e.cut", "f.cut", "g.cut"}));
    EXPECT_EQ(folder.Names("out/deep"), (std::vector<std::string>{"c.cut", "d.cut"}));
}

// Under a modest limit on open files the batch shares out the descriptors it
// may have (its threads' inputs and outputs, the outputs waiting to be
// published, the writeback's) and writes every output, however many threads
// it is asked for. On the build folder's disk, where the writeback runs, and
// with a slow sync, so that the outputs written meanwhile pile up.
TEST(Batch, AModestOpenFileLimitFailsNoOutput) {
    ScratchFolder folder;
    MakeFolder(folder / "in");
    MakeFolder(folder / "out");
    constexpr int kInputs = 300;
    for (int i = 0; i < kInputs; ++i) WriteBytes(folder / ("in/p" + std::to_string(i) + ".cut"), SmallCut());
    const struct {
        const char* threads;
        long limit;
    } cases[] = {{nullptr, 160}, {"4096", 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.threads != nullptr ? c.threads : "default") + " threads, limit " + std::to_string(c.limit));
        ScratchFolder out;
        std::vector<std::string> arguments = {"-r", "-d", out.path(), folder / "in"};
        if (c.threads != nullptr) arguments.insert(arguments.begin(), {"-j", c.threads});
        RunSetting setting;
        setting.openFileLimit = c.limit;
        setting.environment = RecorderEnvironment(folder / "calls", {"CUTCONV_SLOW_SYNCFS=100"});
        const ProgramRun run = RunCutconv(arguments, setting);
        EXPECT_EQ(run.exitCode, 0) << run.err.substr(0, 500);
        EXPECT_EQ(run.out, std::to_string(kInputs) + " converted, 0 failed\n");
        EXPECT_EQ(out.Names().size(), static_cast<size_t>(kInputs));
        unlink((folder / "calls").c_str());
    }
}

// The folders a batch makes have the mode the umask leaves of 0777, and the
// batch never sets the umask to read it (a folder made meanwhile on another
// thread would get 0777).
TEST(Batch, MadeFoldersFollowTheUmask) {
    ScratchFolder folder;
    for (const char* name : {"in/a/x.cut", "in/b/x.cut", "in/c/d/x.cut"}) {
        ASSERT_TRUE(MakeFoldersForTest(FolderOfForTest(folder / name)));
        WriteBytes(folder / name, SmallCut());
    }
    MakeFolder(folder / "out");
    RunSetting setting;
    setting.umask = 027;
    setting.environment = RecorderEnvironment(folder / "calls");
    const ProgramRun run = RunCutconv({"-j", "3", "-r", "-d", folder / "out", folder / "in"}, setting);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* made : {"out/a", "out/b", "out/c", "out/c/d"}) {
        struct stat status;
        ASSERT_EQ(stat((folder / made).c_str(), &status), 0) << made;
        EXPECT_EQ(status.st_mode & 07777, 0750u) << made;
    }
    for (const std::string& call : RecordedCalls(folder / "calls")) EXPECT_NE(call.rfind("umask ", 0), 0u) << call;
}

// Two outputs that the target takes for one file: A.png and a.png where case
// is ignored (vfat, CIFS), here a folder reached by two names. With --force
// as without it, the one put in place second is refused and reported, and
// the file is the other one's.
TEST(Batch, TwoNamesForOneOutputFailTheSecondAlsoWithForce) {
    ScratchFolder folder;
    MakeFolder(folder / "in");
    MakeFolder(folder / "in/x");
    MakeFolder(folder / "in/y");
    WriteBytes(folder / "in/x/a.cut", PaddedTo(CutData(8, 1, {1}), 64));
    WriteBytes(folder / "in/y/a.cut", PaddedTo(CutData(16, 2, {1, 1}), 64));
    MakeFolder(folder / "out");
    MakeFolder(folder / "out/x");
    ASSERT_EQ(symlink("x", (folder / "out/y").c_str()), 0);
    for (const char* force : {"--jobs=2", "--force"}) {
        SCOPED_TRACE(force);
        unlink((folder / "out/x/a.pbm").c_str());
        const ProgramRun run = RunCutconv({force, "--format", "pbm", "-r", "-d", folder / "out", folder / "in"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "1 converted, 1 failed\n");
        const bool xFailed = run.err.rfind("  " + folder / "in/x/a.cut: ", 0) == 0;
        const bool yFailed = run.err.rfind("  " + folder / "in/y/a.cut: ", 0) == 0;
        EXPECT_TRUE(xFailed != yFailed) << run.err;
        const std::vector<uint8_t> kept = ReadBytes(folder / "out/x/a.pbm");
        const std::string header = xFailed ? "P4\n16 2\n" : "P4\n8 1\n";
        EXPECT_EQ(std::string(kept.begin(), kept.begin() + static_cast<long>(std::min(kept.size(), header.size()))), header);
        EXPECT_EQ(folder.Names("out/x"), std::vector<std::string>{"a.pbm"});
    }
}

}  // namespace
