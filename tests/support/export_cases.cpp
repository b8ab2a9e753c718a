/*
 * Holds the inputs and expected results for the plug-in's exports, and the loops that run them.
 * The table functions build their data once, as function-local statics, and return a reference to
 * it. Each Check function takes the exports as callables, turns a case into arguments, and expects
 * the same result from the narrow and the wide form. Failures carry the case's name or numbers in
 * `where`.
 */
#include "tests/support/export_cases.h"

#include <gtest/gtest.h>

#include <cstring>

#include "plugin/version.h"
#include "tests/support/cut_fixtures.h"

// The edits are made on a 64-byte picture before the zero fill to 2048, so a head cut to 4 bytes
// reads as "CUT_" followed by zeros, and an empty one as zeros throughout.
std::vector<uint8_t> HostHead(Head head) {
    std::vector<uint8_t> bytes = PaddedTo(CutData(16, 2, {1, 1}), 64);
    switch (head) {
        case Head::kCutPicture: break;
        case Head::kLowerCaseSignature: bytes[4] = 'v'; break;
        case Head::kSpaceForUnderscore: bytes[3] = ' '; break;
        case Head::kZeroInSignature: bytes[2] = 0; break;
        case Head::kEmptyFile: bytes.clear(); break;
        case Head::kFourBytes: bytes.resize(4); break;
        case Head::kFiveBytes: bytes.resize(5); break;
    }
    return PaddedTo(bytes, 2048);
}

const std::vector<IsSupportedCase>& IsSupportedCases() {
    // Name and signature must both pass for a 1. A null name drops only the name test, while an
    // empty name has no extension and gives 0. What follows the last dot counts, so "pic.cut.txt"
    // gives 0.
    static const std::vector<IsSupportedCase> cases = {
        {"PIC.CUT", Head::kCutPicture, 1},
        {"pic.cut", Head::kCutPicture, 1},
        {"pic.Cut", Head::kCutPicture, 1},
        {"C:\\pictures\\pic.cut", Head::kCutPicture, 1},
        {"pic.cutx", Head::kCutPicture, 1},                     // three characters are compared, no more
        {"C:\\pictures\\a.cut\\picture", Head::kCutPicture, 1},  // the last "." may lie in a folder's name
        {"pic.cu", Head::kCutPicture, 0},
        {"pic.c", Head::kCutPicture, 0},
        {"pic.cat", Head::kCutPicture, 0},
        {"pic.", Head::kCutPicture, 0},
        {"picture", Head::kCutPicture, 0},
        {"pic.cut.txt", Head::kCutPicture, 0},
        {"pic.\xc3\xa7ut", Head::kCutPicture, 0},  // only A to Z fold
        {"", Head::kCutPicture, 0},
        {nullptr, Head::kCutPicture, 1},  // no name: the signature decides
        {nullptr, Head::kLowerCaseSignature, 0},
        {"pic.cut", Head::kLowerCaseSignature, 0},
        {"pic.cut", Head::kSpaceForUnderscore, 0},
        {"pic.cut", Head::kZeroInSignature, 0},
        {"pic.cut", Head::kEmptyFile, 0},
        {"pic.cut", Head::kFourBytes, 0},
        {"pic.cut", Head::kFiveBytes, 1},
    };
    return cases;
}

const std::vector<PluginInfoCase>& PluginInfoCases() {
    // Built from the version macro, so the expected length follows a version change. It must stay
    // below 256 for the terminator to fit in the capacity 256 case.
    static const std::string name = "cutload " CUTLOAD_VERSION " - CUT picture reader by the cutload project";
    // A text is cut to the capacity, and the terminator is stored only if there is room left:
    // "*.CUT" in 6 gives 5 and a terminator, in 3 it gives "*.C" and none. The explicit string
    // lengths keep the zero, at which a plain literal would stop.
    static const std::vector<PluginInfoCase> cases = {
        {0, 5, 4, std::string("00IN\0", 5)},
        {0, 4, 4, "00IN"},  // cut: no terminator
        {0, 256, 4, std::string("00IN\0", 5)},
        {1, 256, static_cast<int>(name.size()), name + '\0'},
        {1, 7, 7, "cutload"},
        {1, 0, 0, ""},
        {2, 3, 3, "*.C"},
        {2, 6, 5, std::string("*.CUT\0", 6)},
        {3, 18, 18, "CUT Loader Plug-in"},
        {3, 256, 18, std::string("CUT Loader Plug-in\0", 19)},
        {4, 256, 0, ""},  // outside the table: nothing written
        {-1, 256, 0, ""},
        {0x7FFFFFFF, 256, 0, ""},
        {-2147483647 - 1, 256, 0, ""},
    };
    return cases;
}

namespace {

// 8 x 8 whose records end exactly at byte 64.
std::vector<uint8_t> EndsAtSixtyFour() {
    // The 12 record bytes fill 52 to 63. A row is one byte with one flag byte: 03 80 11 at 52
    // makes row 0 0x11, six repeats keep it, and 03 80 22 at 61 makes row 7 0x11 ^ 0x22 = 0x33.
    // The tables below patch bytes by position, so this layout must not shift.
    return CutData(8, 8, {0x03, 0x80, 0x11, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x80, 0x22});
}

std::vector<uint8_t> WithByte(std::vector<uint8_t> data, size_t at, uint8_t value) {
    data[at] = value;
    return data;
}

}  // namespace

const std::vector<MemoryInputCase>& MemoryInputCases() {
    const std::vector<uint8_t> good = PaddedTo(CutData(16, 2, {0x01, 0x01}), 64);
    // The two results part on broken records, 3 against 0, where the header is valid but the rows
    // are not. Byte 51 is the height's low byte: 9 asks for a ninth row, whose record would start
    // at 64, past the end. Length 4 at byte 61 reaches 65. 72 pixels take 9 row bytes and so 2
    // flag bytes, which a record of length 2 cannot hold.
    static const std::vector<MemoryInputCase> cases = {
        {"16 x 2 of repeat records, 10 bytes no record claims", good, false, kWholeData, 0, 0},
        {"records that end exactly at the end of the data", EndsAtSixtyFour(), false, kWholeData, 0, 0},
        {"2048 pixels wide", PaddedTo(CutData(2048, 1, {0x01}), 64), false, kWholeData, 0, 0},
        {"63 bytes", good, false, 63, 8, 2},
        {"no bytes", good, false, 0, 8, 2},
        {"a negative length", good, false, -1, 8, 2},
        {"64 bytes without the signature", WithByte(good, 3, ' '), false, kWholeData, 2, 2},
        {"2049 pixels wide", PaddedTo(CutData(2049, 1, {0x01}), 64), false, kWholeData, 2, 2},
        {"width 0", PaddedTo(CutData(0, 3, {0x01, 0x01, 0x01}), 64), false, kWholeData, 2, 2},
        {"height 0", PaddedTo(CutData(16, 0, {}), 64), false, kWholeData, 2, 2},
        {"a truncated file zero-filled to 2 KB", PaddedTo({'C', 'U', 'T', '_', 'V'}, 2048), false, kWholeData, 2,
         2},
        {"the data ends before a length byte still needed", WithByte(EndsAtSixtyFour(), 51, 9), false,
         kWholeData, 3, 0},
        {"the last record claims one byte more than the data holds", WithByte(EndsAtSixtyFour(), 61, 0x04), false,
         kWholeData, 3, 0},
        {"a length byte of 0", PaddedTo(CutData(8, 1, {0x00}), 64), false, kWholeData, 3, 0},
        {"a record shorter than its flag bytes", PaddedTo(CutData(72, 1, {0x02, 0x00}), 64), false, kWholeData, 3,
         0},
        {"flag bits that call for missing literals", PaddedTo(CutData(8, 1, {0x02, 0x80}), 64), false, kWholeData,
         3, 0},
        {"a null buffer of 64 bytes", {}, true, 64, 8, 8},
        {"a null buffer of 10 bytes", {}, true, 10, 8, 2},
    };
    return cases;
}

const std::vector<FileInputCase>& FileInputCases() {
    const std::vector<uint8_t> good = PaddedTo(CutData(16, 2, {0x01, 0x01}), 64);
    std::vector<uint8_t> atHundred(100, 0xCC);
    atHundred.insert(atHundred.end(), good.begin(), good.end());
    // atHundred is the good picture behind 100 bytes of 0xCC, so offset 100 succeeds and offset 0
    // fails on the signature. Offset 1 into 64 bytes leaves 63, one too few.
    static const std::vector<FileInputCase> cases = {
        {"a picture", FileKind::kFile, good, 0, 0, 0},
        {"a picture at offset 100", FileKind::kFile, atHundred, 100, 0, 0},
        {"offset 0 of that file", FileKind::kFile, atHundred, 0, 2, 2},
        {"a missing file", FileKind::kMissing, {}, 0, 5, 6},
        {"a folder", FileKind::kFolder, {}, 0, 5, 6},
        {"an empty file", FileKind::kFile, {}, 0, 5, 2},
        {"63 bytes", FileKind::kFile, std::vector<uint8_t>(good.begin(), good.end() - 1), 0, 8, 2},
        {"63 bytes after the offset", FileKind::kFile, good, 1, 8, 2},
        {"a short file with the wrong signature is short first", FileKind::kFile, {'x', 'y'}, 0, 8, 2},
        {"an offset at the end", FileKind::kFile, good, 64, 8, 2},
        {"an offset past the end", FileKind::kFile, good, 65, 8, 2},
        {"a negative offset", FileKind::kFile, good, -1, 8, 6},
        {"width 0", FileKind::kFile, PaddedTo(CutData(0, 3, {0x01, 0x01, 0x01}), 64), 0, 2, 2},
        {"a broken record", FileKind::kFile, WithByte(EndsAtSixtyFour(), 61, 0x04), 0, 3, 0},
    };
    return cases;
}

std::u16string Utf16FromUtf8(const char* text) {
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t code = *p++;
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits: C3 A7
        // gives 3, then 3 << 6 | 0x27 = 0xE7.
        int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        if (more != 0) code &= 0x3Fu >> more;
        // Stops at the first byte that is not a continuation, the terminator included, so a
        // sequence cut short does not run past the end.
        for (; more > 0 && (*p & 0xC0) == 0x80; --more) code = code << 6 | (*p++ & 0x3F);
        // Beyond 16 bits a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, which gives
        // D83D and DE00.
        if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

void CheckIsSupportedCases(const std::function<int(const char*, const void*)>& isSupported,
                           const std::function<int(const char16_t*, const void*)>& isSupportedW) {
    for (const IsSupportedCase& c : IsSupportedCases()) {
        const std::vector<uint8_t> head = HostHead(c.head);
        const std::string where = c.name == nullptr ? "no name" : c.name;
        EXPECT_EQ(isSupported(c.name, head.data()), c.expected) << where;
        const std::u16string wide = c.name == nullptr ? u"" : Utf16FromUtf8(c.name);
        // Null is passed on as null, because the empty string is a separate case with the opposite
        // result.
        EXPECT_EQ(isSupportedW(c.name == nullptr ? nullptr : wide.c_str(), head.data()), c.expected) << where << " (W)";
    }
}

void CheckPluginInfoCases(const std::function<int(int, char*, int)>& getPluginInfo,
                          const std::function<int(int, char16_t*, int)>& getPluginInfoW) {
    for (const PluginInfoCase& c : PluginInfoCases()) {
        const std::string where = "index " + std::to_string(c.index) + ", capacity " + std::to_string(c.capacity);
        char narrow[300];
        // The fill shows what was written: units past the stored text must still be '#', so a
        // terminator after "00IN" at capacity 4 would fail at index 4.
        std::memset(narrow, '#', sizeof narrow);
        EXPECT_EQ(getPluginInfo(c.index, narrow, c.capacity), c.expected) << where;
        char16_t wide[300];
        for (char16_t& unit : wide) unit = u'#';
        EXPECT_EQ(getPluginInfoW(c.index, wide, c.capacity), c.expected) << where;
        for (size_t i = 0; i < 300; ++i) {
            const char expected = i < c.stored.size() ? c.stored[i] : '#';
            ASSERT_EQ(narrow[i], expected) << where << ", byte " << i;
            ASSERT_EQ(wide[i], static_cast<char16_t>(static_cast<unsigned char>(expected))) << where << ", unit " << i;
        }
    }
}

void CheckMemoryInputCases(const InputCall& getPicture, const InputCall& getPictureInfo) {
    for (const MemoryInputCase& c : MemoryInputCases()) {
        const void* buffer = c.nullBuffer ? nullptr : c.data.data();
        // kWholeData is INT64_MIN and not -1, because -1 is itself a length under test.
        const int64_t length = c.length == kWholeData ? static_cast<int64_t>(c.data.size()) : c.length;
        for (bool wide : {false, true}) {
            const std::string where = std::string(c.name) + (wide ? " (W)" : "");
            EXPECT_EQ(getPicture(wide, buffer, length, 1, where), c.picture) << where;
            EXPECT_EQ(getPictureInfo(wide, buffer, length, 1, where), c.info) << where;
        }
    }
}

void CheckFileInputCases(const InputCall& getPicture, const InputCall& getPictureInfo,
                         const std::function<std::string(const std::string&, const std::vector<uint8_t>&)>& writeFile,
                         const std::string& folder, const std::string& missing) {
    int written = 0;
    for (const FileInputCase& c : FileInputCases()) {
        std::string path = missing;
        if (c.kind == FileKind::kFolder) path = folder;
        // The counter gives each written file its own name, and the four calls of a case read that
        // one file.
        if (c.kind == FileKind::kFile) path = writeFile("case" + std::to_string(written++) + ".cut", c.bytes);
        const std::u16string widePath = Utf16FromUtf8(path.c_str());
        for (bool wide : {false, true}) {
            const std::string where = std::string(c.name) + (wide ? " (W)" : "");
            const void* name = wide ? static_cast<const void*>(widePath.c_str()) : path.c_str();
            EXPECT_EQ(getPicture(wide, name, c.offset, 0, where), c.picture) << where;
            EXPECT_EQ(getPictureInfo(wide, name, c.offset, 0, where), c.info) << where;
        }
    }
}
