// The cutconv program as a user runs it: conversions both ways, damaged
// files, usage errors, batches, and what is left on disk.
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/cut_fixtures.h"
#include "tools/cutconv/bit_picture.h"
#include "tools/cutconv/png_format.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> PngOf(const TestPicture& picture) {
    BitPicture bits;
    bits.width = picture.width;
    bits.height = picture.height;
    bits.rows = picture.rows;
    std::vector<uint8_t> png;
    EXPECT_EQ(EncodePng(bits, &png).fault, ConvertFault::kNone);
    return png;
}

// A CUT picture whose second record runs past the end of the data.
std::vector<uint8_t> TruncatedCut() { return PaddedTo(CutData(16, 2, {0x01, 0x20}), 64); }

TEST(Cutconv, PngToCutToPngIsIdenticalForRandomPictures) {
    std::mt19937 random(61);
    for (uint32_t width : {1u, 13u, 64u, 500u, 2048u}) {
        SCOPED_TRACE("width " + std::to_string(width));
        ScratchFolder folder;
        const TestPicture picture = WithoutPadBits(RandomPicture(random, width, 40, 0.3));
        const std::vector<uint8_t> png = PngOf(picture);
        WriteBytes(folder / "in.png", png);

        ASSERT_EQ(RunCutconv({folder / "in.png", "-o", folder / "picture.cut"}).exitCode, 0);
        EXPECT_EQ(ReadBytes(folder / "picture.cut"), EncodeForTest(picture));
        ASSERT_EQ(RunCutconv({folder / "picture.cut", "-o", folder / "out.png"}).exitCode, 0);
        EXPECT_EQ(ReadBytes(folder / "out.png"), png);
    }
}

TEST(Cutconv, GreyPngWrittenElsewhereBecomesTheSameCut) {
    // 1-bit grey, 0 black and 1 white, as another program writes it: interlaced.
    std::mt19937 random(62);
    const TestPicture picture = WithoutPadBits(RandomPicture(random, 37, 23, 0.3));
    const PngToWrite image = {picture.width, picture.height, 1, PNG_COLOR_TYPE_GRAY, {}, true, picture.rows};
    ScratchFolder folder;
    WriteBytes(folder / "grey.png", WritePngForTest(image));
    ASSERT_EQ(RunCutconv({folder / "grey.png", "-o", folder / "grey.cut"}).exitCode, 0);
    EXPECT_EQ(ReadBytes(folder / "grey.cut"), EncodeForTest(picture));
}

TEST(Cutconv, CutToPbmToCutIsIdentical) {
    std::mt19937 random(63);
    const std::vector<uint8_t> cut = EncodeForTest(WithoutPadBits(RandomPicture(random, 121, 30, 0.3)));
    ScratchFolder folder;
    WriteBytes(folder / "in.cut", cut);
    ASSERT_EQ(RunCutconv({folder / "in.cut", "-o", folder / "picture.pbm"}).exitCode, 0);
    ASSERT_EQ(RunCutconv({folder / "picture.pbm", "-o", folder / "back.cut"}).exitCode, 0);
    EXPECT_EQ(ReadBytes(folder / "back.cut"), cut);
}

// Failed conversions exit 1, say why, and leave no file (nor a temporary one) behind.
TEST(Cutconv, RefusedConversionsSayWhyAndLeaveNothing) {
    TestPicture noisyRow{2048, 1, std::vector<uint8_t>(256, 0xFF)};  // 256 changed bytes, a record holds 222
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        const char* inputName;
        const char* outputName;
        const char* says;
    };
    const Case cases[] = {
        {"truncated CUT", TruncatedCut(), "in.cut", "out.png",
         "broken data: row 1: the record runs past the end of the data (needs 32 bytes, 11 left)"},
        {"short CUT", std::vector<uint8_t>(40, 0), "in.cut", "out.bmp", "only 40 bytes"},
        {"wide CUT", PaddedTo(CutData(3000, 1, {1}), 64), "in.cut", "out.pbm", "3000 pixels wide"},
        {"three colours", WritePngForTest({3, 1, 8, PNG_COLOR_TYPE_GRAY, {}, false, {0, 128, 255}}), "in.png",
         "out.cut", "more than two colours: a third colour at x 2, y 0"},
        {"too wide for CUT", WritePngForTest({2049, 1, 1, PNG_COLOR_TYPE_GRAY, {}, false, std::vector<uint8_t>(257)}),
         "in.png", "out.cut", "2049 pixels wide"},
        {"a row no record holds", PngOf(noisyRow), "in.png", "out.cut",
         "row 0 differs from the row above in 256 bytes; one CUT record of this width holds at most 222"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        WriteBytes(folder / c.inputName, c.input);
        const ProgramRun run = RunCutconv({folder / c.inputName, "-o", folder / c.outputName});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{c.inputName});
    }
}

TEST(Cutconv, InfoReportsEachFileAndExitsOneForADamagedOne) {
    ScratchFolder folder;
    WriteBytes(folder / "good.cut", PaddedTo(CutData(16, 2, {0x01, 0x01}), 64));
    WriteBytes(folder / "bad.cut", TruncatedCut());
    const ProgramRun good = RunCutconv({"info", folder / "good.cut"});
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.out, folder / "good.cut" + ": 16 x 2, 2 records, well formed\n");

    const ProgramRun both = RunCutconv({"info", folder / "good.cut", folder / "bad.cut", folder / "missing.cut"});
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_TRUE(Contains(both.out, "good.cut: 16 x 2, 2 records, well formed\n")) << both.out;
    EXPECT_TRUE(Contains(both.out, "bad.cut: 16 x 2, 1 of 2 records well formed, broken data: row 1: the record "
                                   "runs past the end of the data (needs 32 bytes, 11 left)"))
        << both.out;
    EXPECT_TRUE(Contains(both.out, "missing.cut: cannot read the input: No such file or directory")) << both.out;
}

TEST(Cutconv, UsageErrorsExitTwo) {
    ScratchFolder folder;
    WriteBytes(folder / "a.cut", TruncatedCut());
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{}, "nothing to do"},
        {{folder / "a.cut"}, "give -o OUT"},
        {{"--frobnicate", folder / "a.cut"}, "unknown option --frobnicate"},
        {{folder / "a.cut", "-o"}, "-o needs a value"},
        {{folder / "a.cut", "-o", folder / "a.gif"}, "cannot tell the format"},
        {{folder / "a.cut", folder / "a.cut", "-o", folder / "b.png"}, "exactly one input"},
        {{folder / "a.cut", "-o", folder / "b.png", "-d", folder.path()}, "cannot be used together"},
        {{"-d", folder.path()}, "at least one input"},
        {{"-d", folder / "a.cut", folder / "a.cut"}, "is not a folder"},
        {{"--format", "gif", "-d", folder.path(), folder / "a.cut"}, "unknown format"},
        {{"info"}, "at least one file"},
        {{"info", "-o", folder / "b.png", folder / "a.cut"}, "file names only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const ProgramRun run = RunCutconv(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        EXPECT_TRUE(Contains(run.err, "cutconv --help")) << run.err;
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.cut"});
}

TEST(Cutconv, HelpListsTheCommands) {
    const ProgramRun run = RunCutconv({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* command : {"cutconv info FILE", "IN -o OUT", "-d OUTDIR FILE", "--force", "--format"})
        EXPECT_TRUE(Contains(run.out, command)) << command;
}

TEST(Cutconv, NeverOverwritesWithoutForce) {
    ScratchFolder folder;
    std::mt19937 random(64);
    const std::vector<uint8_t> cut = EncodeForTest(RandomPicture(random, 20, 4, 0.5));
    WriteBytes(folder / "in.cut", cut);
    const std::vector<uint8_t> old = {'k', 'e', 'e', 'p'};
    WriteBytes(folder / "out.png", old);

    const ProgramRun refused = RunCutconv({folder / "in.cut", "-o", folder / "out.png"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.err, "--force")) << refused.err;
    EXPECT_EQ(ReadBytes(folder / "out.png"), old);

    ASSERT_EQ(RunCutconv({"--force", folder / "in.cut", "-o", folder / "out.png"}).exitCode, 0);
    EXPECT_EQ(ReadPngForTest(ReadBytes(folder / "out.png")).width, 20u);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.cut", "out.png"}));
}

TEST(Cutconv, ABatchWithOneBadFileConvertsTheRest) {
    ScratchFolder folder;
    std::mt19937 random(65);
    std::vector<std::string> inputs;
    for (const char* name : {"a.cut", "b.cut", "c.cut"}) {
        WriteBytes(folder / name, EncodeForTest(RandomPicture(random, 50, 10, 0.3)));
        inputs.push_back(folder / name);
    }
    WriteBytes(folder / "bad.cut", TruncatedCut());
    inputs.insert(inputs.begin() + 1, folder / "bad.cut");
    ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);

    std::vector<std::string> arguments = {"-d", folder / "out"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const ProgramRun run = RunCutconv(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.out, "3 converted, 1 failed\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "bad.cut: broken data: row 1: the record runs past the end")) << run.out;
    EXPECT_EQ(folder.Names("out"), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(ReadPngForTest(ReadBytes(folder / "out/c.png")).height, 10u);
    EXPECT_EQ(run.err, "") << "no progress bar when stderr is not a terminal";

    // Again: every output is there already, so each one is refused and kept.
    const ProgramRun again = RunCutconv(arguments);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(Contains(again.out, "0 converted, 4 failed\n")) << again.out;
    EXPECT_TRUE(Contains(again.out, "a.cut: not overwritten: ")) << again.out;

    arguments.insert(arguments.begin(), "--force");
    arguments.erase(arguments.begin() + 4);  // without bad.cut, all convert
    const ProgramRun forced = RunCutconv(arguments);
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.out, "3 converted, 0 failed\n");
    EXPECT_EQ(folder.Names("out"), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

TEST(Cutconv, BatchFormatsAndInputsOfTheSameName) {
    ScratchFolder folder;
    ASSERT_EQ(mkdir((folder / "one").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder / "two").c_str(), 0755), 0);
    const std::vector<uint8_t> cut = PaddedTo(CutData(3, 2, {0x03, 0x80, 0xBF, 0x01}), 64);
    WriteBytes(folder / "one/x.cut", cut);
    WriteBytes(folder / "two/x.cut", cut);
    const ProgramRun run = RunCutconv({"--format", "pbm", "-d", folder.path(), folder / "one/x.cut", folder / "two/x.cut"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.out, "two/x.cut: duplicate output: " + folder / "x.pbm" + " is also the output of"))
        << run.out;
    EXPECT_EQ(ReadBytes(folder / "x.pbm"), std::vector<uint8_t>({'P', '4', '\n', '3', ' ', '2', '\n', 0x40, 0x40}));
}

// With stderr on a terminal, a long batch draws its progress there.
TEST(Cutconv, ALongBatchShowsProgressOnATerminal) {
    ScratchFolder folder;
    std::vector<std::string> arguments = {CUTCONV_PATH, "-d", folder.path()};
    const size_t fileCount = 20;
    for (size_t i = 0; i < fileCount; ++i) {
        const std::string name = folder / ("p" + std::to_string(i) + ".cut");
        WriteBytes(name, PaddedTo(CutData(8, 1, {1}), 64));
        arguments.push_back(name);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    ssize_t count;
    while ((count = read(terminal, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<size_t>(count));
    close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_TRUE(Contains(shown, "\r[########################################] 20/20")) << shown;
    EXPECT_TRUE(Contains(shown, "20 converted, 0 failed")) << shown;
}

}  // namespace
