// Helpers of the converter's tests: a scratch folder, running the cutconv
// program, and PNG files read and written straight through libpng.
#ifndef TESTS_CUTCONV_CUTCONV_TEST_SUPPORT_H
#define TESTS_CUTCONV_CUTCONV_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/cut_fixtures.h"

// A fresh folder under /tmp, removed with everything in it at the end.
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

struct ProgramRun {
    int exitCode;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs the cutconv program with these arguments.
ProgramRun RunCutconv(const std::vector<std::string>& arguments);

// The picture with the bits beyond the width cleared, as PNG and PBM hold it.
TestPicture WithoutPadBits(TestPicture picture);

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
};
std::vector<uint8_t> WritePngForTest(const PngToWrite& image);

#endif
