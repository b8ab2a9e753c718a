// Helpers of the converter's tests: a scratch folder, running the cutconv
// program, and PNG files read and written straight through libpng.
#ifndef TESTS_CUTCONV_CUTCONV_TEST_SUPPORT_H
#define TESTS_CUTCONV_CUTCONV_TEST_SUPPORT_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/cut_fixtures.h"
#include "tools/cutconv/formats/bit_picture.h"

// A fresh folder under the build folder's test-scratch (TestScratchRoot()),
// removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder (or in its subfolder), sorted, dot files included.
    std::vector<std::string> Names(const std::string& subfolder = "") const;

private:
    std::string path_;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
// mkdir -p, true when the folder is there afterwards; and a path's folder part.
bool MakeFoldersForTest(const std::string& path);
std::string FolderOfForTest(const std::string& path);

struct ProgramRun {
    int exitCode;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// How the program is started besides its arguments.
struct RunSetting {
    std::string program = CUTCONV_PATH;  // or another build of it
    std::string standardInput;  // a file to read as standard input; empty: /dev/null
    long fileSizeLimit = -1;    // RLIMIT_FSIZE in bytes, the way a full disk is met without privileges
    long openFileLimit = -1;    // RLIMIT_NOFILE, soft and hard, the way a modest limit is met
    std::vector<std::string> environment;  // NAME=VALUE set besides the test's own
    int umask = 022;
    bool unprivileged = false;  // run as nobody (65534) when the test runs as root, for whom no folder is unreadable
};

// What the file call recorder (file_call_recorder.cpp) needs in the
// environment, with its other settings (e.g. "CUTCONV_PLANT=...").
std::vector<std::string> RecorderEnvironment(const std::string& record, std::vector<std::string> more = {});

// The lines the recorder wrote.
std::vector<std::string> RecordedCalls(const std::string& record);

// Runs the cutconv program with these arguments.
ProgramRun RunCutconv(const std::vector<std::string>& arguments, const RunSetting& setting = RunSetting());

// The picture with the bits beyond the width cleared, as PNG and PBM hold it.
TestPicture WithoutPadBits(TestPicture picture);

// A converter picture from a test picture, and its rows packed back together.
BitPicture PictureOf(const TestPicture& picture);
std::vector<uint8_t> RowsOf(const BitPicture& picture);

// A PNG as libpng reads it with no transformation.
struct PngContent {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint8_t> rows;      // top-down, packed as stored
};
PngContent ReadPngForTest(const std::vector<uint8_t>& png);

// A PNG written directly: rows packed as libpng expects for this type and depth.
struct PngToWrite {
    uint32_t width;
    uint32_t height;
    int bitDepth;
    int colourType;                 // PNG_COLOR_TYPE_GRAY, _PALETTE or _RGB
    std::vector<uint32_t> palette;  // for _PALETTE
    bool interlaced;
    std::vector<uint8_t> rows;      // top-down, ceil(width * channels * depth / 8) bytes each
    std::vector<uint8_t> paletteAlpha = {};  // a tRNS chunk for _PALETTE: the entries' alpha
    int greyTransparent = -1;                // a tRNS chunk for _GRAY: the transparent grey value
};
std::vector<uint8_t> WritePngForTest(const PngToWrite& image);

#endif

// The cutconv program running in the background, for the tests that need a
// terminal or send signals.
class BackgroundCutconv {
public:
    // Starts it; with `columns` above 0 on a terminal of that width (its
    // stdout and stderr), otherwise with both on /dev/null.
    BackgroundCutconv(const std::vector<std::string>& arguments, unsigned short columns);
    // Starts it on these descriptors, which the test closes itself.
    BackgroundCutconv(const std::vector<std::string>& arguments, int input, int output, int errors);
    ~BackgroundCutconv();
    pid_t pid() const { return pid_; }
    // What the terminal showed, read until the program closes it.
    std::string ReadTerminal();
    // Waits for the end: the exit code, or -1 when a signal killed it.
    int Wait();
    // True when it ends within `seconds` (it is killed otherwise).
    bool EndsWithin(double seconds, int* exitCode);

private:
    pid_t pid_ = -1;
    int terminal_ = -1;
    bool waited_ = false;
};

// Writes `bytes` into the named pipe once the reader has opened it.
void FeedPipe(const std::string& path, const std::vector<uint8_t>& bytes);
