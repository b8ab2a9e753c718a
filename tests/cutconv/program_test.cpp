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
#include "tests/support/reference_average.h"
#include "tools/cutconv/formats/bit_picture.h"
#include "tools/cutconv/formats/png_writer.h"
#include "tools/cutconv/formats/png_reader.h"

namespace {

// Each test fills a scratch folder with small pictures, runs the program through RunCutconv and
// checks the exit code, the two output streams and the files left in the folder. Exit code 0 means
// that all went well, 1 that at least one file failed, 2 that the arguments were refused. Messages
// are mostly matched by fragment, while converted pictures are compared byte for byte where the
// result is fixed. The random pictures come from generators with fixed seeds, so a failure repeats
// on the next run.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Uses the program's own encoder, so PNG files that the program writes can be compared with this
// result byte for byte. A failed encoding is recorded as a test failure but does not stop the
// caller.
std::vector<uint8_t> PngOf(const TestPicture& picture) {
    BitPicture bits = PictureOf(picture);
    std::vector<uint8_t> png;
    EXPECT_EQ(EncodePng(&bits, &png).fault, ConvertFault::kNone);
    return png;
}

// Takes the vector by value, so the caller's bytes stay as they are. A count above the size would
// append zeros instead of cutting.
std::vector<uint8_t> FirstBytes(std::vector<uint8_t> bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

// A CUT picture whose second record runs past the end of the data.
std::vector<uint8_t> TruncatedCut() { return PaddedTo(CutData(16, 2, {0x01, 0x20}), 64); }

TEST(Cutconv, PngToCutToPngIsIdenticalForRandomPictures) {
    std::mt19937 random(61);
    // Widths 1, 13 and 500 leave spare bits in the last byte of a row: 13 pixels take 2 bytes and
    // leave 3 bits. These carry no pixel, so they are cleared first; otherwise equal pictures
    // could differ in their bytes.
    for (uint32_t width : {1u, 13u, 64u, 500u, 2048u}) {
        SCOPED_TRACE("width " + std::to_string(width));
        ScratchFolder folder;
        const TestPicture picture = WithoutPadBits(RandomPicture(random, width, 40, 0.3));
        const std::vector<uint8_t> png = PngOf(picture);
        WriteBytes(folder / "in.png", png);

        ASSERT_EQ(RunCutconv({folder / "in.png", "-o", folder / "picture.cut"}).exitCode, 0);
        // Checking the file in between matters: two conversions with matching mistakes could still
        // give back the original PNG.
        EXPECT_EQ(ReadBytes(folder / "picture.cut"), EncodeForTest(picture));
        ASSERT_EQ(RunCutconv({folder / "picture.cut", "-o", folder / "out.png"}).exitCode, 0);
        EXPECT_EQ(ReadBytes(folder / "out.png"), png);
    }
}

TEST(Cutconv, GreyPngWrittenElsewhereBecomesTheSameCut) {
    // 1-bit grey, 0 black and 1 white, as another program writes it: interlaced.
    std::mt19937 random(62);
    // The rows go into the PNG unchanged and the expected CUT is made from the same rows, so a set
    // bit is white in both formats. Interlacing stores the pixels in several passes, which the
    // reader has to put back into rows before they can be encoded.
    const TestPicture picture = WithoutPadBits(RandomPicture(random, 37, 23, 0.3));
    const PngToWrite image = {picture.width, picture.height, 1, PNG_COLOR_TYPE_GRAY, {}, true, picture.rows};
    ScratchFolder folder;
    WriteBytes(folder / "grey.png", WritePngForTest(image));
    ASSERT_EQ(RunCutconv({folder / "grey.png", "-o", folder / "grey.cut"}).exitCode, 0);
    EXPECT_EQ(ReadBytes(folder / "grey.cut"), EncodeForTest(picture));
}

TEST(Cutconv, CutToBmpToCutIsIdentical) {
    std::mt19937 random(73);
    // BMP pads each row to a multiple of four bytes. At one bit a pixel, 33 pixels need 5 bytes
    // and are stored in 8, while 2048 pixels fill 256 bytes with no padding.
    for (uint32_t width : {1u, 33u, 2048u}) {
        SCOPED_TRACE(width);
        const std::vector<uint8_t> cut = EncodeForTest(WithoutPadBits(RandomPicture(random, width, 30, 0.3)));
        ScratchFolder folder;
        WriteBytes(folder / "in.cut", cut);
        ASSERT_EQ(RunCutconv({folder / "in.cut", "-o", folder / "picture.bmp"}).exitCode, 0);
        ASSERT_EQ(RunCutconv({folder / "picture.bmp", "-o", folder / "back.cut"}).exitCode, 0);
        EXPECT_EQ(ReadBytes(folder / "back.cut"), cut);
    }
}

TEST(Cutconv, CutToPbmToCutIsIdentical) {
    std::mt19937 random(63);
    const std::vector<uint8_t> cut = EncodeForTest(WithoutPadBits(RandomPicture(random, 121, 30, 0.3)));
    ScratchFolder folder;
    WriteBytes(folder / "in.cut", cut);
    // PBM uses 1 for black where CUT uses 1 for white, so the bits are inverted on the way out and
    // again on the way back. Leaving out both inversions would pass here; the tests that spell out
    // PBM bytes catch that.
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
    // The numbers in the messages follow from the inputs. In the truncated CUT the second record
    // starts at byte 53 and its first byte, 0x20, claims 32 bytes, but the 64-byte file has only
    // 64 - 53 = 11 left. Among the greys 0, 128 and 255 the first two count as the two colours, so
    // the third is met at x 2. A row of 2049 one-bit pixels needs 257 bytes, one pixel more than
    // the widest CUT used here.
    const Case cases[] = {
        {"truncated CUT", TruncatedCut(), "in.cut", "out.png",
         "broken data: row 1: the record runs past the end of the data (needs 32 bytes, 11 left)"},
        {"short CUT", FirstBytes(CutData(8, 1, {1}), 40), "in.cut", "out.bmp", "only 40 bytes"},
        {"no picture", std::vector<uint8_t>(40, 0), "in.cut", "out.bmp",
         "not a picture cutconv reads: the data begins with \"\\x00\\x00\\x00\\x00\\x00\", which cutconv does not read"},
        {"wide CUT", PaddedTo(CutData(3000, 1, {1}), 64), "in.cut", "out.pbm", "3000 pixels wide"},
        {"three colours", WritePngForTest({3, 1, 8, PNG_COLOR_TYPE_GRAY, {}, false, {0, 128, 255}}), "in.png",
         "out.cut", "more than two colours: a third colour at x 2, y 0"},
        {"too wide for CUT", WritePngForTest({2049, 1, 1, PNG_COLOR_TYPE_GRAY, {}, false, std::vector<uint8_t>(257)}),
         "in.png", "out.cut", "2049 pixels wide"},
        {"a row no record holds", PngOf(noisyRow), "in.png", "out.cut",
         "row 0: the row differs from the one above in more bytes than one record holds (256 bytes differ, a "
         "record of this width holds 222)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        WriteBytes(folder / c.inputName, c.input);
        const ProgramRun run = RunCutconv({folder / c.inputName, "-o", folder / c.outputName});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        // Only the input may remain, which rules out both a partial output and a temporary file.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{c.inputName});
    }
}

TEST(Cutconv, InfoReportsEachFileAndExitsOneForADamagedOne) {
    ScratchFolder folder;
    WriteBytes(folder / "good.cut", PaddedTo(CutData(16, 2, {0x01, 0x01}), 64));
    WriteBytes(folder / "bad.cut", TruncatedCut());
    const ProgramRun good = RunCutconv({"info", folder / "good.cut"});
    EXPECT_EQ(good.exitCode, 0);
    // Two rows with a record each; a record of the single byte 0x01 repeats the row above. The
    // whole line is compared, so nothing else may be printed to standard output.
    EXPECT_EQ(good.out, folder / "good.cut" + ": 16 x 2, 2 records, well formed\n");

    // Reports on damaged and missing files go to standard output with the others, and a bad file
    // does not stop the list: the missing one, named last, is still reported after the broken one.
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
    // The input is damaged on purpose: converting it would exit 1, so exit code 2 shows that the
    // arguments were refused first.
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
    // The spare bits are left as they are, since this test looks only at the width of the
    // resulting PNG.
    const std::vector<uint8_t> cut = EncodeForTest(RandomPicture(random, 20, 4, 0.5));
    WriteBytes(folder / "in.cut", cut);
    const std::vector<uint8_t> old = {'k', 'e', 'e', 'p'};
    WriteBytes(folder / "out.png", old);

    const ProgramRun refused = RunCutconv({folder / "in.cut", "-o", folder / "out.png"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.err, "--force")) << refused.err;
    EXPECT_EQ(ReadBytes(folder / "out.png"), old);

    ASSERT_EQ(RunCutconv({"-f", folder / "in.cut", "-o", folder / "out.png"}).exitCode, 0);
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
    // The bad file goes second, giving a, bad, b, c, so two good files after it show that the
    // batch carries on.
    inputs.insert(inputs.begin() + 1, folder / "bad.cut");
    ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);

    std::vector<std::string> arguments = {"-d", folder / "out"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const ProgramRun run = RunCutconv(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "3 converted, 1 failed\n");
    // The failure list goes to stderr, and no progress line when stderr is not a terminal.
    EXPECT_EQ(run.err, "  " + folder / "bad.cut" + ": broken data: row 1: the record runs past the end of the data "
                       "(needs 32 bytes, 11 left); the record starts at byte 53\n");
    EXPECT_EQ(folder.Names("out"), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(ReadPngForTest(ReadBytes(folder / "out/c.png")).height, 10u);

    // Again: every output is there already, so each one is refused and kept.
    const ProgramRun again = RunCutconv(arguments);
    // The four failures are the three outputs whose names are now taken and bad.cut, which never
    // had an output.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(Contains(again.out, "0 converted, 4 failed\n")) << again.out;
    EXPECT_TRUE(Contains(again.err, "a.cut: not overwritten: ")) << again.err;

    arguments.insert(arguments.begin(), "--force");
    // The option has to be inserted first: the list is then --force, -d, the folder, a, bad, b, c,
    // with bad.cut at index 4. Without the insertion, index 4 would be b.cut.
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
    // The first record sets a row to 0xBF, which is 101 and five set spare bits: white, black,
    // white. In PBM, where 1 is black, that becomes 010 with the spare bits cleared, 0x40. The
    // second record, 0x01, repeats the row, hence the two 0x40 bytes expected below.
    const std::vector<uint8_t> cut = PaddedTo(CutData(3, 2, {0x03, 0x80, 0xBF, 0x01}), 64);
    WriteBytes(folder / "one/x.cut", cut);
    WriteBytes(folder / "two/x.cut", cut);
    const ProgramRun run = RunCutconv({"--format", "pbm", "-d", folder.path(), folder / "one/x.cut", folder / "two/x.cut"});
    // Both inputs map to x.pbm. The first one gets the name and the second is refused, so the
    // result does not depend on which would have overwritten the other.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "two/x.cut: duplicate output: " + folder / "x.pbm" + " is also the output of"))
        << run.err;
    EXPECT_EQ(ReadBytes(folder / "x.pbm"), std::vector<uint8_t>({'P', '4', '\n', '3', ' ', '2', '\n', 0x40, 0x40}));
}

// The input must survive whatever output name a user gives, with --force too.
TEST(Cutconv, NeverReplacesTheInput) {
    ScratchFolder folder;
    std::mt19937 random(67);
    const std::vector<uint8_t> png = PngOf(WithoutPadBits(RandomPicture(random, 30, 5, 0.3)));
    WriteBytes(folder / "a.png", png);
    const std::vector<uint8_t> cut = EncodeForTest(RandomPicture(random, 30, 5, 0.3));
    WriteBytes(folder / "b.cut", cut);
    // The first run names the input as its output; the other two reach it through the batch
    // naming, where the folder, the input's base name and the format add up to the input's own
    // path. The last run has no --force, yet it must give the same reason and not merely say that
    // the output exists.
    const std::vector<std::vector<std::string>> runs = {
        {"--force", folder / "a.png", "-o", folder / "a.png"},
        {"-f", "--format", "cut", "-d", folder.path(), folder / "b.cut"},
        {"--format=png", "-d", folder.path(), folder / "a.png"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        // The second argument differs in each run, so it is enough to tell them apart in a
        // failure.
        SCOPED_TRACE(arguments[1]);
        const ProgramRun run = RunCutconv(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.err, "is the input itself")) << run.err;
    }
    EXPECT_EQ(ReadBytes(folder / "a.png"), png);
    EXPECT_EQ(ReadBytes(folder / "b.cut"), cut);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.png", "b.cut"}));
}

TEST(Cutconv, ReadsStandardInputAndWritesStandardOutput) {
    ScratchFolder folder;
    std::mt19937 random(68);
    const TestPicture picture = WithoutPadBits(RandomPicture(random, 45, 12, 0.3));
    WriteBytes(folder / "in.cut", EncodeForTest(picture));
    WriteBytes(folder / "in.png", PngOf(picture));
    RunSetting fromCut;
    fromCut.standardInput = folder / "in.cut";
    // Standard output has no file name to take a format from, so --format names it. The two runs
    // also cover both spellings, with a space and with an equals sign.
    const ProgramRun toPng = RunCutconv({"-", "-o", "-", "--format", "png"}, fromCut);
    EXPECT_EQ(toPng.exitCode, 0) << toPng.err;
    // The picture shares the stream with nothing else: a single status line on standard output
    // would break this comparison.
    EXPECT_EQ(std::vector<uint8_t>(toPng.out.begin(), toPng.out.end()), PngOf(picture));
    RunSetting fromPng;
    fromPng.standardInput = folder / "in.png";
    const ProgramRun toCut = RunCutconv({"-", "-o", "-", "--format=cut"}, fromPng);
    EXPECT_EQ(toCut.exitCode, 0) << toCut.err;
    EXPECT_EQ(std::vector<uint8_t>(toCut.out.begin(), toCut.out.end()), EncodeForTest(picture));
    const ProgramRun toFile = RunCutconv({"-", "-o", folder / "out.pbm"}, fromCut);
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    // The header "P4\n45 12\n" is 9 bytes, and 45 pixels take 6 bytes in each of the 12 rows: 9 +
    // 72 = 81.
    EXPECT_EQ(ReadBytes(folder / "out.pbm").size(), 9u + 6 * 12);
}

// A file size limit stands for a full disk: the write fails part way.
TEST(Cutconv, AFullDiskNamesTheOutputAndLeavesNothing) {
    ScratchFolder folder;
    std::mt19937 random(69);
    // At one bit a pixel this picture is 256 * 300 = 76800 bytes, far beyond the limit of 4096 set
    // for the run, and random pixels leave a PNG little to compress.
    WriteBytes(folder / "in.cut", EncodeForTest(RandomPicture(random, 2048, 300, 0.5)));
    RunSetting smallDisk;
    smallDisk.fileSizeLimit = 4096;
    for (const char* output : {"out.png", "out.bmp"}) {
        const ProgramRun run = RunCutconv({folder / "in.cut", "-o", folder / output}, smallDisk);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.err, "cannot write " + folder / output + ": File too large")) << run.err;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.cut"});
    }
}

TEST(Cutconv, InfoOnOneDamagedFileExitsOne) {
    ScratchFolder folder;
    WriteBytes(folder / "bad.cut", TruncatedCut());
    WriteBytes(folder / "one.cut", PaddedTo(CutData(8, 1, {1}), 64));
    // The file is a std::string because the folder's operator builds a new string, to which a
    // plain pointer would be left dangling.
    const struct {
        std::string file;
        int exitCode;
        const char* says;
    } cases[] = {
        {folder / "bad.cut", 1, "1 of 2 records well formed"},
        {folder / "one.cut", 0, "8 x 1, 1 record, well formed"},
        {"/dev/zero", 1, "not a CUT picture"},  // decided from the first bytes: it ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = RunCutconv({"info", c.file});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(Contains(run.out, c.says)) << run.out;
    }
}

// `info` speaks of CUT; a conversion names the format it found and those it reads.
TEST(Cutconv, NamesTheFormatOfAFileItDoesNotRead) {
    ScratchFolder folder;
    // FF D8 FF is how a JPEG file begins. The file is named photo.cut, so the expected answer also
    // shows that the format is told from the content and not from the ending.
    std::vector<uint8_t> jpeg(100, 0);
    jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[2] = 0xFF;
    WriteBytes(folder / "photo.cut", jpeg);
    const ProgramRun info = RunCutconv({"info", folder / "photo.cut"});
    EXPECT_EQ(info.out, folder / "photo.cut" + ": another format: a JPEG picture, not CUT\n");
    WriteBytes(folder / "notes.txt", std::vector<uint8_t>(70, 'x'));
    const struct {
        const char* input;
        const char* output;
        const char* says;
    } cases[] = {
        {"photo.cut", "photo.png", "another format: a JPEG picture, which cutconv does not read (it reads CUT, PNG, BMP, PBM, PGM, "
                                   "PPM and PAM pictures)"},
        {"photo.cut", "photo-2.cut", "another format: a JPEG picture, which cutconv does not read"},
        {"notes.txt", "notes.cut", "not a picture cutconv reads: the data begins with \"xxxxx\", which cutconv does not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // With -f given and no output named like its input, neither an existing output nor the
        // protection of the input can be the cause of the refusal.
        const ProgramRun convert = RunCutconv({"-f", folder / c.input, "--format", "cut", "-o", folder / c.output});
        EXPECT_EQ(convert.exitCode, 1);
        EXPECT_TRUE(Contains(convert.err, c.says)) << convert.err;
    }
}

TEST(Cutconv, GreyInputNeedsAToneRule) {
    ScratchFolder folder;
    // 0, 100, 200, 255: four greys.
    WriteBytes(folder / "grey.pgm", {'P', '5', ' ', '4', ' ', '1', ' ', '2', '5', '5', '\n', 0, 100, 200, 255});
    const ProgramRun refused = RunCutconv({folder / "grey.pgm", "-o", folder / "refused.cut"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.err, "--threshold N or --dither")) << refused.err;
    // With 150, the values 0 and 100 turn black and 200 and 255 white. Black is 1 in PBM, so the
    // row is 1100 and four spare bits, 0xC0.
    const ProgramRun threshold = RunCutconv({"--threshold=150", folder / "grey.pgm", "-o", folder / "t.pbm"});
    EXPECT_EQ(threshold.exitCode, 0) << threshold.err;
    EXPECT_EQ(ReadBytes(folder / "t.pbm"), (std::vector<uint8_t>{'P', '4', '\n', '4', ' ', '1', '\n', 0xC0}));
    // Only success is checked, so the dither pattern may change without breaking this test.
    const ProgramRun dither = RunCutconv({"--dither", folder / "grey.pgm", "-o", folder / "d.cut"});
    EXPECT_EQ(dither.exitCode, 0) << dither.err;
}

TEST(Cutconv, SizeMakesAThumbnail) {
    ScratchFolder folder;
    std::mt19937 random(70);
    const TestPicture picture = RandomPicture(random, 200, 100, 0.3);
    WriteBytes(folder / "in.cut", EncodeForTest(picture));
    // 200 x 100 shrinks by 4 both ways to 50 x 25, so each pixel of the thumbnail stands for 4 x 4
    // pixels of the picture.
    ASSERT_EQ(RunCutconv({"--size", "50", folder / "in.cut", "-o", folder / "thumb.png"}).exitCode, 0);
    const PngContent grey = ReadPngForTest(ReadBytes(folder / "thumb.png"));
    EXPECT_EQ(grey.width, 50u);
    EXPECT_EQ(grey.height, 25u);
    EXPECT_EQ(grey.bitDepth, 8);
    EXPECT_EQ(grey.colourType, PNG_COLOR_TYPE_GRAY);
    // The first 25 is the length of a source row in bytes, 200 / 8; the last one is the height of
    // the thumbnail. They are equal only by coincidence.
    EXPECT_EQ(grey.rows, ReferenceGreyAverage(picture.rows.data(), 25, 200, 100, 50, 25)) << "the area averages";
    // CUT holds two tones, so the averaged greys have to be reduced again. Unlike a grey input
    // file, this needs no --threshold or --dither.
    ASSERT_EQ(RunCutconv({"--size=50", folder / "in.cut", "-o", folder / "thumb.cut"}).exitCode, 0);
    const ProgramRun info = RunCutconv({"info", folder / "thumb.cut"});
    EXPECT_TRUE(Contains(info.out, "50 x 25, 25 records, well formed")) << info.out;
}

// The lower bounds of the number options are values, not errors.
TEST(Cutconv, TheSmallestNumbersAreValid) {
    ScratchFolder folder;
    WriteBytes(folder / "grey.pgm", {'P', '5', ' ', '2', ' ', '1', ' ', '2', '5', '5', '\n', 0, 100});
    WriteBytes(folder / "in.cut", PaddedTo(CutData(16, 2, {0x01, 0x01}), 64));
    const ProgramRun threshold = RunCutconv({"--threshold", "0", folder / "grey.pgm", "-o", folder / "white.pbm"});
    EXPECT_EQ(threshold.exitCode, 0) << threshold.err;
    // Both pixels, 0 and 100, come out white. A value equal to the threshold therefore counts as
    // white, and only values below it turn black.
    EXPECT_EQ(ReadBytes(folder / "white.pbm"), (std::vector<uint8_t>{'P', '4', '\n', '2', ' ', '1', '\n', 0x00}));
    const ProgramRun size = RunCutconv({"--size", "1", folder / "in.cut", "-o", folder / "dot.pbm"});
    EXPECT_EQ(size.exitCode, 0) << size.err;
    // Scaling 16 x 2 to a width of 1 would give a height of 2 / 16, so the height is held at 1 at
    // least. Both records leave their rows at the cleared start, which is black in CUT, hence the
    // set bit 0x80.
    EXPECT_EQ(ReadBytes(folder / "dot.pbm"), (std::vector<uint8_t>{'P', '4', '\n', '1', ' ', '1', '\n', 0x80}));
    ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);
    const ProgramRun jobs = RunCutconv({"-j", "1", "-d", folder / "out", folder / "in.cut"});
    EXPECT_EQ(jobs.exitCode, 0) << jobs.err;
    EXPECT_EQ(jobs.out, "1 converted, 0 failed\n");
}

TEST(Cutconv, NewUsageErrorsExitTwo) {
    ScratchFolder folder;
    WriteBytes(folder / "a.cut", TruncatedCut());
    // 256 lies just above the range of --threshold, and 0 just below the smallest --size and -j
    // that the test before accepts. As the input is damaged here too, exit code 2 again shows a
    // refusal made before any conversion.
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"--threshold", "256", folder / "a.cut", "-o", folder / "b.cut"}, "from 0 to 255"},
        {{"--threshold", "9", "--dither", folder / "a.cut", "-o", folder / "b.cut"}, "not both"},
        {{"--size", "0", folder / "a.cut", "-o", folder / "b.png"}, "--size needs"},
        {{"-j", "0", "-d", folder.path(), folder / "a.cut"}, "-j needs"},
        {{"--force=yes", folder / "a.cut", "-o", folder / "b.png"}, "takes no value"},
        {{"-r", folder / "a.cut", "-o", folder / "b.png"}, "-r is for -d"},
        {{"-d", folder.path(), "-"}, "standard input"},
        {{"info", "--size", "9", folder / "a.cut"}, "file names only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const ProgramRun run = RunCutconv(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.cut"});
}

}  // namespace
