// cutconv as a build without libdeflate and a build without libpng make it:
// the first writes and reads the same pictures, the second refuses PNG and
// says why, and converts the other formats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/cut_fixtures.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CutconvBuilds, WithZlibStreamsPngComesAndGoesAsWithLibdeflate) {
    RunSetting zlib;
    // RunCutconv starts whatever program the setting names, so the same helper drives this build.
    zlib.program = CUTCONV_ZLIB_STREAMS_PATH;
    const ProgramRun version = RunCutconv({"--version"}, zlib);
    EXPECT_TRUE(Contains(version.out, "PNG: libpng 1.6")) << version.out;
    // The text stops after the major version, so the check survives updates of the library.
    EXPECT_TRUE(Contains(version.out, "zlib streams by zlib 1.")) << version.out;

    ScratchFolder folder;
    std::mt19937 random(81);
    // At width 300 the last byte of a row has 4 bits beyond the width. PNG gives these no meaning,
    // so they are cleared to let the rows compare byte for byte.
    const TestPicture picture = WithoutPadBits(RandomPicture(random, 300, 50, 0.3));
    WriteBytes(folder / "in.cut", EncodeForTest(picture));
    ASSERT_EQ(RunCutconv({folder / "in.cut", "-o", folder / "out.png"}, zlib).exitCode, 0);
    EXPECT_EQ(ReadPngForTest(ReadBytes(folder / "out.png")).rows, picture.rows);
    ASSERT_EQ(RunCutconv({folder / "out.png", "-o", folder / "back.cut"}, zlib).exitCode, 0);
    // The way back must give the very bytes that EncodeForTest makes, which ties down cutconv's
    // record encoding as well as the picture.
    EXPECT_EQ(ReadBytes(folder / "back.cut"), EncodeForTest(picture));
}

TEST(CutconvBuilds, WithoutLibpngPngIsRefusedAndTheRestConverts) {
    RunSetting withoutPng;
    withoutPng.program = CUTCONV_WITHOUT_PNG_PATH;
    const ProgramRun version = RunCutconv({"--version"}, withoutPng);
    EXPECT_TRUE(Contains(version.out, "PNG: none (built without libpng)")) << version.out;

    ScratchFolder folder;
    std::mt19937 random(82);
    const TestPicture picture = WithoutPadBits(RandomPicture(random, 40, 7, 0.3));
    WriteBytes(folder / "in.cut", EncodeForTest(picture));
    // The test writes this PNG with its own libpng, as the build under test has none: 40 x 7, 1
    // bit, grey, no palette, not interlaced.
    WriteBytes(folder / "in.png", WritePngForTest({40, 7, 1, 0, {}, false, picture.rows}));
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } refused[] = {
        {{folder / "in.cut", "-o", folder / "out.png"}, "no PNG support: PNG cannot be written; this cutconv was built without libpng"},
        {{folder / "in.png", "-o", folder / "out.cut"}, "no PNG support: a PNG picture cannot be read; this cutconv was built without libpng"},
        {{"--size", "8", folder / "in.cut", "-o", folder / "thumbnail.png"}, "PNG cannot be written"},
    };
    // The cases cover writing a PNG, reading one, and writing a thumbnail with --size, which must
    // be refused as well.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.says);
        const ProgramRun run = RunCutconv(c.arguments, withoutPng);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    }
    // None of the three refusals may leave an output behind, not even an empty one.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.cut", "in.png"}));
    // Leaving out libpng must not touch the other formats, so CUT to PBM and back has to restore
    // the input exactly.
    ASSERT_EQ(RunCutconv({folder / "in.cut", "-o", folder / "out.pbm"}, withoutPng).exitCode, 0);
    ASSERT_EQ(RunCutconv({folder / "out.pbm", "-o", folder / "back.cut"}, withoutPng).exitCode, 0);
    EXPECT_EQ(ReadBytes(folder / "back.cut"), EncodeForTest(picture));
}

}  // namespace
