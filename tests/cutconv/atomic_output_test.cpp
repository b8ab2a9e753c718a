// Outputs are written whole or not at all, and never over an existing file
// unless asked to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cutconv/cutconv_test_support.h"
#include "tools/cutconv/atomic_output.h"

namespace {

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};
// One byte longer than kOld and different from its first letter on, so a comparison tells old
// content, new content and a mixture of the two apart.
const std::vector<uint8_t> kNew = {'n', 'e', 'w', '!'};

TEST(AtomicOutput, WritesTheBytesAndLeavesNoTemporaryFile) {
    ScratchFolder folder;
    ASSERT_EQ(WriteFileAtomically(folder / "out.png", kNew, false).fault, ConvertFault::kNone);
    EXPECT_EQ(ReadBytes(folder / "out.png"), kNew);
    // Names lists dot files too, so a temporary file left beside the output would show up as a
    // second entry.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.png"});
}

TEST(AtomicOutput, KeepsAnExistingFileUnlessToldToReplaceIt) {
    ScratchFolder folder;
    WriteBytes(folder / "out.png", kOld);
    const ConvertResult refused = WriteFileAtomically(folder / "out.png", kNew, false);
    EXPECT_EQ(refused.fault, ConvertFault::kOutputExists);
    // The refusal has to name the option that permits replacing, because its detail is what tells
    // the user how to go on.
    EXPECT_NE(refused.detail.find("--force"), std::string::npos);
    EXPECT_EQ(ReadBytes(folder / "out.png"), kOld);

    ASSERT_EQ(WriteFileAtomically(folder / "out.png", kNew, true).fault, ConvertFault::kNone);
    EXPECT_EQ(ReadBytes(folder / "out.png"), kNew);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.png"});
}

TEST(AtomicOutput, AMissingFolderFailsAndLeavesNothing) {
    ScratchFolder folder;
    // The folder "missing" is not made beforehand, and the empty listing below shows that the
    // failed write did not create it either.
    const ConvertResult result = WriteFileAtomically(folder / "missing/out.png", kNew, false);
    EXPECT_EQ(result.fault, ConvertFault::kCannotWrite);
    EXPECT_NE(result.detail.find("No such file or directory"), std::string::npos) << result.detail;
    EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
