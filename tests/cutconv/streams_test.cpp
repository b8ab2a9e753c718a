// cutconv on pipes and terminals: reading stops at the picture's end, a
// closed reader is an error and not a signal, a terminal gets no picture
// bytes, and `info` gives each line as soon as it knows it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tools/cutconv/formats/png_signature.h"
#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/cut_fixtures.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        read = ends[0];
        write = ends[1];
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (read >= 0) close(read);
        read = -1;
    }
    void CloseWrite() {
        if (write >= 0) close(write);
        write = -1;
    }
};

// What arrives on `descriptor` within `seconds`, up to `limit` bytes or its end.
std::string ReadFor(int descriptor, double seconds, size_t limit = 1 << 20, bool toEnd = true) {
    std::string text;
    char buffer[4096];
    for (int waited = 0; waited < seconds * 100 && text.size() < limit;) {
        pollfd ready = {descriptor, POLLIN, 0};
        if (poll(&ready, 1, 10) == 0) {
            ++waited;
            continue;
        }
        const ssize_t got = read(descriptor, buffer, std::min(sizeof buffer, limit - text.size()));
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
        if (!toEnd && text.find('\n') != std::string::npos) break;
    }
    return text;
}

// The writer keeps the pipe open after the picture: cutconv must not wait
// for its end, for `info` and for a conversion alike.
TEST(Streams, APipeIsReadOnlyToThePicturesLastRecord) {
    std::mt19937 random(91);
    const std::vector<std::vector<uint8_t>> pictures = {
        EncodeForTest(RandomPicture(random, 300, 80, 0.2)),
        PaddedTo(CutData(8, 2, {1, 1}), 64),  // records end before the 64 bytes every picture has
    };
    for (const std::vector<uint8_t>& cut : pictures) {
        for (bool convert : {false, true}) {
            SCOPED_TRACE(std::to_string(cut.size()) + (convert ? " bytes, converted" : " bytes, info"));
            ScratchFolder folder;
            Pipe input, output;
            const std::vector<std::string> arguments =
                convert ? std::vector<std::string>{"-", "-o", folder / "out.pbm"} : std::vector<std::string>{"info", "-"};
            BackgroundCutconv program(arguments, input.read, output.write, output.write);
            input.CloseRead();
            output.CloseWrite();
            ASSERT_EQ(write(input.write, cut.data(), cut.size()), static_cast<ssize_t>(cut.size()));
            int exitCode = -2;
            ASSERT_TRUE(program.EndsWithin(20, &exitCode)) << "still reading a pipe whose writer waits";
            EXPECT_EQ(exitCode, 0) << ReadFor(output.read, 1);
            if (convert) {
                EXPECT_TRUE(FileExists(folder / "out.pbm"));
            } else {
                EXPECT_TRUE(Contains(ReadFor(output.read, 1), "records, well formed"));
            }
        }
    }
}

// `cutconv ... -o - | head -c 10`: the reader goes away, cutconv says so and exits 1.
TEST(Streams, AReaderThatGoesAwayIsAFailureNotASignal) {
    ScratchFolder folder;
    std::mt19937 random(92);
    WriteBytes(folder / "in.cut", EncodeForTest(RandomPicture(random, 2048, 1500, 0.5)));  // a PNG larger than a pipe holds
    Pipe output, errors;
    BackgroundCutconv program({folder / "in.cut", "-o", "-"}, open("/dev/null", O_RDONLY | O_CLOEXEC), output.write,
                              errors.write);
    output.CloseWrite();
    errors.CloseWrite();
    EXPECT_EQ(ReadFor(output.read, 20, 10).size(), 10u);
    output.CloseRead();
    int exitCode = -2;
    ASSERT_TRUE(program.EndsWithin(20, &exitCode));
    EXPECT_EQ(exitCode, 1) << "-1: killed by a signal";
    EXPECT_TRUE(Contains(ReadFor(errors.read, 5), "cannot write to standard output: Broken pipe"));
}

// -o - is a PNG unless --format says otherwise.
TEST(Streams, StandardOutputGetsPngByDefault) {
    ScratchFolder folder;
    WriteBytes(folder / "in.cut", PaddedTo(CutData(8, 1, {1}), 64));
    const ProgramRun run = RunCutconv({folder / "in.cut", "-o", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(HasPngSignature(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size()));
    const ProgramRun pbm = RunCutconv({folder / "in.cut", "-o", "-", "--format", "pbm"});
    EXPECT_EQ(pbm.out.substr(0, 7), "P4\n8 1\n");
}

// As gzip does: no picture bytes on a terminal, unless -f says so.
TEST(Streams, NoPictureIsWrittenToATerminalWithoutForce) {
    ScratchFolder folder;
    WriteBytes(folder / "in.cut", PaddedTo(CutData(8, 1, {1}), 64));
    BackgroundCutconv refused({folder / "in.cut", "-o", "-"}, 80);
    const std::string shown = refused.ReadTerminal();
    EXPECT_EQ(refused.Wait(), 2);
    EXPECT_TRUE(Contains(shown, "not written to a terminal")) << shown;
    EXPECT_FALSE(Contains(shown, "PNG\r\n")) << "picture bytes on the terminal";

    BackgroundCutconv forced({"-f", folder / "in.cut", "-o", "-", "--format", "pbm"}, 80);
    const std::string written = forced.ReadTerminal();
    EXPECT_EQ(forced.Wait(), 0);
    EXPECT_TRUE(Contains(written, "P4")) << written;
}

// A second input that never comes: the first one's line is out already.
TEST(Streams, InfoWritesEachLineAsItIsFound) {
    ScratchFolder folder;
    WriteBytes(folder / "good.cut", PaddedTo(CutData(8, 1, {1}), 64));
    ASSERT_EQ(mkfifo((folder / "waiting.cut").c_str(), 0600), 0);
    Pipe output;
    BackgroundCutconv program({"info", folder / "good.cut", folder / "waiting.cut"}, open("/dev/null", O_RDONLY | O_CLOEXEC),
                              output.write, output.write);
    output.CloseWrite();
    const std::string first = ReadFor(output.read, 20, 4096, false);
    EXPECT_EQ(first, folder / "good.cut" + ": 8 x 1, 1 record, well formed\n");
    kill(program.pid(), SIGINT);
    EXPECT_EQ(program.Wait(), 130);
}

TEST(Streams, VersionNamesTheLibraries) {
    const ProgramRun run = RunCutconv({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.out, "cutconv 0.")) << run.out;
    EXPECT_TRUE(Contains(run.out, "(libcutload 0.")) << run.out;
    EXPECT_TRUE(Contains(run.out, "PNG: libpng 1.6")) << run.out;
}

}  // namespace
