// cutconv's own reader of 1-bit PNGs against libpng, on the fuzz corpora:
// it takes the plain 1-bit files, leaves every other one to libpng, and
// whatever it takes libpng reads to the same picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tools/cutconv/formats/bilevel_png_reader.h"
#include "tools/cutconv/formats/png_reader.h"
#include "fuzz/cutconv_fuzz_targets.h"
#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/fuzz_inputs.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(BilevelPng, TakesThePlainOnesAndReadsThemAsLibpngDoes) {
    const std::set<std::string> plain = {
        "cutconv_bilevel_png/grey-every-filter", "cutconv_bilevel_png/grey-many-idat",
        "cutconv_bilevel_png/grey-none",         "cutconv_bilevel_png/grey-one-row",
        "cutconv_bilevel_png/grey-text-chunks",  "cutconv_bilevel_png/grey-transparent-zero",
        "cutconv_bilevel_png/palette-transparent", "cutconv_bilevel_png/palette-white-black",
        "cutconv_png/grey-1bit",                 "cutconv_png/palette-1bit-transparent",
    };
    std::set<std::string> taken;
    for (const char* corpus : {"cutconv_bilevel_png", "cutconv_png"}) {
        for (const fs::path& path : FuzzInputsBelow(FuzzFolder() / "corpus" / corpus)) {
            const std::string name = std::string(corpus) + "/" + path.filename().string();
            SCOPED_TRACE(name);
            const std::vector<uint8_t> png = ReadFileBytes(path.string());
            const char* fault = FuzzCutconvBilevelPng(png.data(), png.size());
            EXPECT_EQ(fault, nullptr) << fault;
            InputStream input(png.data(), png.size());
            BitPicture picture;
            TakenBytes left;
            if (ReadBilevelPng(&input, ToneOptions(), &picture, &left)) taken.insert(name);
        }
    }
    EXPECT_EQ(taken, plain);
}

// What the reader leaves, libpng judges after the bytes it took: a CRC error
// in the data is libpng's error, through the program as through the library.
TEST(BilevelPng, LeavesADamagedFileToLibpng) {
    ScratchFolder folder;
    const std::vector<uint8_t> damaged =
        ReadFileBytes((FuzzFolder() / "corpus/cutconv_bilevel_png/grey-bad-crc-last-idat").string());
    WriteBytes(folder / "damaged.png", damaged);
    const ProgramRun run = RunCutconv({folder / "damaged.png", "-o", folder / "out.cut"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("unreadable PNG: libpng: IDAT: CRC error"), std::string::npos) << run.err;
    RunSetting fromPipe;
    fromPipe.standardInput = folder / "damaged.png";
    const ProgramRun piped = RunCutconv({"-", "-o", folder / "out.cut"}, fromPipe);
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_EQ(piped.err, "cutconv: -: unreadable PNG: libpng: IDAT: CRC error\n");
}

}  // namespace
