// What `cutconv info` says about CUT data: sound pictures, and where and why
// damaged ones go wrong.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/cutconv/cutconv_test_support.h"
#include "tests/support/cut_fixtures.h"
#include "tools/cutconv/formats/cut_format.h"

namespace {

TEST(CutReport, NamesTheFaultTheRowAndTheBytes) {
    std::vector<uint8_t> lowerCaseSignature = PaddedTo(CutData(8, 1, {1}), 64);
    // Byte 4 is the last letter of the signature, so this differs from a sound picture by the case
    // of one letter.
    lowerCaseSignature[4] = 'v';
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        ConvertFault fault;
        // Records read before the fault. A fault in row 1 therefore goes with a count of 1, and
        // one in row 0 with 0.
        uint32_t wellFormedRecords;
        // Searched for within the report line, so a case may give just the part it is about.
        const char* line;
    };
    // Records start at byte 52, each with a length byte that counts itself, then one flag bit for
    // each row byte, then the literals. Width 72 has 9 row bytes and so needs 2 flag bytes, 3
    // bytes with the length. At width 16 the flags 0xC0 call for two literals, 4 bytes in all. The
    // last case is exactly 52 + 12 = 64 bytes, long enough to be accepted, yet row 12 finds no
    // length byte.
    const Case cases[] = {
        {"well formed, with bytes no record claims", PaddedTo(CutData(16, 2, {0x01, 0x04, 0xC0, 0xAA, 0xBB}), 64),
         ConvertFault::kNone, 2, "16 x 2, 2 records, well formed"},
        {"63 bytes", std::vector<uint8_t>(63, 'C'), ConvertFault::kTooShort,
         0, "too short for a CUT picture: only 63 bytes; a CUT picture has at least 64"},
        {"wrong signature", lowerCaseSignature, ConvertFault::kNotCutPicture, 0,
         "not a CUT picture: the data begins with \"CUT_v\" instead of \"CUT_V\""},
        {"wider than the plug-in reads", PaddedTo(CutData(2049, 1, {1}), 64), ConvertFault::kTooWide, 0,
         "2049 x 1, too wide: 2049 pixels wide; the plug-in reads at most 2048"},
        {"runs past the end", PaddedTo(CutData(16, 2, {0x01, 0x20}), 64), ConvertFault::kBrokenData, 1,
         "16 x 2, 1 of 2 records well formed, broken data: row 1: the record runs past the end of the data "
         "(needs 32 bytes, 11 left); the record starts at byte 53"},
        {"zero length", PaddedTo(CutData(16, 1, {0x00}), 64), ConvertFault::kBrokenData, 0,
         "row 0: the record's length byte is 0; the record starts at byte 52"},
        {"too short for its flags", PaddedTo(CutData(72, 1, {0x02, 0x80}), 64), ConvertFault::kBrokenData, 0,
         "row 0: the record is too short for its flag bytes (needs 3 bytes, its length byte says 2)"},
        {"flags call for missing literals", PaddedTo(CutData(16, 1, {0x03, 0xC0, 0xAA}), 64),
         ConvertFault::kBrokenData, 0,
         "row 0: the flag bits call for more literal bytes than the record holds (needs 4 bytes, its length "
         "byte says 3)"},
        {"one record", PaddedTo(CutData(8, 1, {1}), 64), ConvertFault::kNone, 1, "8 x 1, 1 record, well formed"},
        {"a GIF", PaddedTo({'G', 'I', 'F', '8', '9', 'a'}, 64), ConvertFault::kOtherFormat, 0,
         "another format: a GIF picture, not CUT"},
        {"a short PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ConvertFault::kOtherFormat, 0,
         "a PNG picture, not CUT"},
        {"data ends before a length byte", CutData(8, 13, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
         ConvertFault::kBrokenData, 12, "row 12: the data ends before the record's length byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitPicture picture;
        const CutReport report = ReadCutPicture(c.data.data(), c.data.size(), &picture);
        EXPECT_EQ(report.result.fault, c.fault);
        EXPECT_EQ(report.wellFormedRecords, c.wellFormedRecords);
        const std::string line = CutReportLine(report);
        EXPECT_NE(line.find(c.line), std::string::npos) << line;
        if (c.fault != ConvertFault::kNone) {
            // In the "runs past the end" case row 0 is well formed, but the caller still gets no
            // partial picture.
            EXPECT_TRUE(picture.empty());
        }
    }
}

TEST(CutReport, GivesTheRowsTopDownWithTheBitsBeyondTheWidth) {
    // Width 12: the last four bits of each row's second byte lie beyond the width.
    const std::vector<uint8_t> data = PaddedTo(CutData(12, 3, {0x04, 0xC0, 0xAA, 0xBF, 0x01, 0x03, 0x40, 0x0F}), 64);
    BitPicture picture;
    // Row 0 has both flags set and gives AA BF. Row 1 is a bare length byte and repeats the row
    // above. Row 2 has the flag 0x40, for its second byte, and the literal 0F is combined with the
    // byte above by exclusive or: BF ^ 0F = B0.
    ASSERT_EQ(ReadCutPicture(data.data(), data.size(), &picture).result.fault, ConvertFault::kNone);
    EXPECT_EQ(picture.width(), 12u);
    EXPECT_EQ(picture.height(), 3u);
    // The low four bits of BF are kept although they lie outside the picture. A reader that masked
    // them would give B0 in the first two rows.
    EXPECT_EQ(RowsOf(picture), (std::vector<uint8_t>{0xAA, 0xBF, 0xAA, 0xBF, 0xAA, 0xB0}));
}

// Past its size limit a file cannot hold more of a CUT picture, and a file
// without the signature is refused from its first bytes: neither is read
// further, however long (sparse files of 1 GiB here).
TEST(CutReport, ReadsNoMoreOfAFileThanAPictureCanUse) {
    ScratchFolder folder;
    const struct {
        const char* what;
        std::vector<uint8_t> head;
        size_t read;
    } cases[] = {
        {"CUT", CutData(2048, 65535, {}), CUTLOAD_MAX_DATA_SIZE},
        {"not CUT", std::vector<uint8_t>(64, 'x'), CUTLOAD_MIN_DATA_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder / c.what;
        WriteBytes(path, c.head);
        // Extending a file this way adds a hole that reads as zeros, so the gigabyte takes up next
        // to no disk space.
        ASSERT_EQ(truncate(path.c_str(), 1L << 30), 0);
        std::unique_ptr<InputStream> input;
        ASSERT_EQ(InputStream::Open(path, &input).fault, ConvertFault::kNone);
        ByteBuffer data;
        size_t size = 0;
        // No fault is expected even for the file that is not CUT: ReadCutData just stops early,
        // and naming the fault is left to the code that parses the bytes.
        ASSERT_EQ(ReadCutData(input.get(), &data, &size).fault, ConvertFault::kNone);
        // The size is how much was read, not the length of the file, and so shows where reading
        // stopped.
        EXPECT_EQ(size, c.read);
    }
}

}  // namespace
