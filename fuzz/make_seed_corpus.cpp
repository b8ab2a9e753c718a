// Writes the fuzzers' seed corpus: CUT pictures from our encoder, a few
// hand-made records, headers and file names. Deterministic, so that running
// it again gives the same files.
//
//   make_seed_corpus DIRECTORY   writes DIRECTORY/<target>/<name>
#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cut/cut_encode.h"
#include "cut/cut_format.h"
#include "cutload.h"

using namespace cutload::core;

namespace {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Rows that differ from the row above in about `changeOdds` of their bytes,
// never in more than one record holds.
std::vector<uint8_t> RandomRows(std::mt19937& random, uint32_t width, uint32_t height, double changeOdds) {
    const size_t rowBytes = CutRowBytes(width);
    const size_t maxChanges = CutMaxLiteralsPerRecord(width);
    std::vector<uint8_t> rows(rowBytes * height, 0);
    std::bernoulli_distribution changes(changeOdds);
    for (uint32_t r = 0; r < height; ++r) {
        size_t changed = 0;
        for (size_t i = 0; i < rowBytes; ++i) {
            const uint8_t above = r == 0 ? 0 : rows[(r - 1) * rowBytes + i];
            uint8_t difference = 0;
            if (changed < maxChanges && changes(random)) {
                difference = static_cast<uint8_t>(1 + random() % 255);
                ++changed;
            }
            rows[r * rowBytes + i] = above ^ difference;
        }
    }
    return rows;
}

std::vector<uint8_t> HandMade(uint32_t width, uint32_t height, std::vector<uint8_t> records);

std::vector<uint8_t> Encoded(uint32_t width, uint32_t height, const std::vector<uint8_t>& rows) {
    // No pixels, which the encoder will not write: a repeat record per row.
    if (width == 0 || height == 0) return HandMade(width, height, std::vector<uint8_t>(height, kCutRepeatRowLength));
    std::vector<uint8_t> data(cutload_encode_bound(width, height));
    size_t size = 0;
    cutload_failure failure;
    const cutload_status status = cutload_encode(width, height, rows.data(), static_cast<ptrdiff_t>(CutRowBytes(width)), data.data(),
                                                 data.size(), &size, &failure);
    if (status != CUTLOAD_OK) {
        char line[256];
        cutload_describe_failure(&failure, line, sizeof line);
        std::fprintf(stderr, "make_seed_corpus: %s\n",
                     status == CUTLOAD_RECORD_TOO_LONG ? line : cutload_status_text(status));
    }
    data.resize(size);
    return data;
}

// "CUT_V", filler, width and height, then the bytes given, padded to 64.
std::vector<uint8_t> HandMade(uint32_t width, uint32_t height, std::vector<uint8_t> records) {
    std::vector<uint8_t> data(kCutRecordsOffset, 0);
    WriteCutHeader(width, height, data.data());
    data.insert(data.end(), records.begin(), records.end());
    if (data.size() < kCutMinimumDataSize) data.resize(kCutMinimumDataSize, 0);
    return data;
}

std::vector<uint8_t> Bytes(const char* text, size_t size) {
    return std::vector<uint8_t>(text, text + size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpus DIRECTORY\n");
        return 2;
    }
    const std::string root = argv[1];
    const char* targets[] = {"get_picture", "get_picture_info", "is_supported", "gdk_pixbuf_load", "row_code_paths",
                             "wic_input", "cutload_scale"};
    mkdir(root.c_str(), 0755);
    for (const char* target : targets) mkdir((root + "/" + target).c_str(), 0755);
    bool ok = true;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pictureInputs;
    const auto put = [&](const char* target, const std::string& name, const std::vector<uint8_t>& bytes) {
        ok = WriteBytes(root + "/" + target + "/" + name, bytes) && ok;
        if (std::string(target) == "get_picture") pictureInputs.emplace_back(name, bytes);
    };

    // Encoded pictures: every kind of width, sparse to dense, a few KB at most.
    std::mt19937 random(20240501);
    struct Picture { uint32_t width, height; double changeOdds; const char* kind; };
    const Picture pictures[] = {
        {0, 5, 0.0, "empty"},       {1, 16, 0.5, "half"},      {8, 8, 0.3, "sparse"},
        {16, 12, 0.9, "dense"},     {33, 20, 0.2, "sparse"},   {64, 10, 1.0, "full"},
        {100, 24, 0.05, "lineart"}, {257, 8, 0.4, "half"},     {640, 6, 0.02, "lineart"},
        {1000, 4, 0.3, "sparse"},   {2047, 3, 0.1, "sparse"},  {2048, 4, 0.9, "dense"},
        {2048, 40, 0.0, "repeat"},  {24, 0, 0.0, "norows"},
    };
    for (const Picture& p : pictures) {
        const std::vector<uint8_t> rows = RandomRows(random, p.width, p.height, p.changeOdds);
        char name[64];
        std::snprintf(name, sizeof name, "w%04u-h%03u-%s", p.width, p.height, p.kind);
        put("get_picture", name, Encoded(p.width, p.height, rows));
    }
    // Records the encoder never writes: bytes after the last literal, a record
    // one byte short, a zero length, data ending before a length byte.
    put("get_picture", "record-with-skipped-bytes", HandMade(16, 2, {0x06, 0xC0, 0xAA, 0xBB, 0x11, 0x22, 0x01}));
    put("get_picture", "record-one-byte-short", HandMade(16, 2, {0x03, 0xC0, 0xAA}));
    put("get_picture", "record-zero-length", HandMade(8, 2, {0x03, 0x80, 0x80, 0x00}));
    put("get_picture", "records-end-early", HandMade(8, 13, {0x01}));
    put("get_picture", "too-wide", HandMade(2049, 1, {0x01}));

    // Headers for the header query.
    put("get_picture_info", "256x128", HandMade(256, 128, {}));
    put("get_picture_info", "65535x65535", HandMade(65535, 65535, {}));
    std::vector<uint8_t> shortHeader = HandMade(16, 2, {});
    shortHeader.resize(63);
    put("get_picture_info", "63-bytes", shortHeader);
    std::vector<uint8_t> lowerCase = HandMade(16, 2, {});
    lowerCase[3] = 'v';
    put("get_picture_info", "wrong-signature", lowerCase);

    // Names and heads for the format detection: name, zero byte, first bytes.
    const char cut[] = "CUT_V\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\x00\x00\x80";
    const std::string head(cut, sizeof cut - 1);
    struct Name { const char* file; const char* name; };
    const Name names[] = {
        {"upper", "PIC.CUT"},         {"lower", "pic.cut"},     {"mixed", "C:\\pictures\\pic.Cut"},
        {"longer", "pic.cutx"},       {"shorter", "pic.cu"},    {"no-dot", "picture"},
        {"dot-in-directory", "a.cut/picture"},                  {"other", "pic.png"},
    };
    for (const Name& n : names) {
        const std::string input = std::string(n.name) + '\0' + head;
        put("is_supported", n.file, Bytes(input.data(), input.size()));
    }
    const std::string spaced = std::string("pic.cut") + '\0' + "CUT V";
    put("is_supported", "space-for-underscore", Bytes(spaced.data(), spaced.size()));

    // The gdk-pixbuf loader's pieces and sizes (fuzz_pixbuf_load_target.h)
    // before each picture: whole, a byte at a time, three chunk sizes with a
    // 32 x 8 thumbnail, and the 0 x 0 request of a file-info query.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> loads = {
        {"whole", {0x00}}, {"bytes", {0x01, 0x00}}, {"chunks-32x8", {0x23, 2, 63, 6, 31, 7}}, {"info", {0x10}}};
    for (const auto& picture : pictureInputs) {
        for (const auto& load : loads) {
            std::vector<uint8_t> input = load.second;
            input.insert(input.end(), picture.second.begin(), picture.second.end());
            put("gdk_pixbuf_load", picture.first + "-" + load.first, input);
        }
    }

    // The scaling's control bytes (fuzz_targets.h: source width, output
    // width and height, the directions and gap) before random rows:
    // thumbnails, enlargements, other shapes, the widest and a tall column.
    struct Scaling { const char* name; uint32_t width, outWidth, outHeight; uint8_t flags; size_t rows; };
    const Scaling scalings[] = {
        {"w0301-to-128x67", 301, 128, 67, 0x00, 40},   {"w2048-to-4x3-bottom-up", 2048, 4, 3, 0x03, 12},
        {"w0008-to-37x139", 8, 37, 139, 0x08, 6},      {"w0001-tall-to-1x7", 1, 1, 7, 0x01, 3000},
        {"w0009-own-size-gap", 9, 9, 30, 0x1E, 30},     {"w0000-no-pixels", 0, 5, 5, 0x00, 4},
        {"w2049-too-wide", 2049, 3, 3, 0x00, 4},        {"w0640-to-0x9", 640, 0, 9, 0x00, 5},
    };
    for (const Scaling& c : scalings) {
        std::vector<uint8_t> input = {static_cast<uint8_t>(c.width >> 8),    static_cast<uint8_t>(c.width),
                                      static_cast<uint8_t>(c.outWidth >> 8), static_cast<uint8_t>(c.outWidth),
                                      static_cast<uint8_t>(c.outHeight >> 8), static_cast<uint8_t>(c.outHeight),
                                      c.flags};
        const size_t rowBytes = (c.width + 7) / 8 == 0 ? 1 : (c.width + 7) / 8;
        for (size_t i = 0; i < rowBytes * c.rows; ++i) input.push_back(static_cast<uint8_t>(random()));
        put("cutload_scale", c.name, input);
    }

    // The row code paths: GetPicture's pictures, and one picture for each way
    // a row's bytes can end against the paths' steps of 8, 16, 32 and 64
    // bytes (three whole steps of 64, then 0 to 63 bytes more).
    std::mt19937 widthRandom(20261219);
    for (const auto& picture : pictureInputs) put("row_code_paths", picture.first, picture.second);
    for (uint32_t extra : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 40u, 48u, 56u, 63u}) {
        const uint32_t width = 8 * (192 + extra) - extra % 8;
        const std::vector<uint8_t> rows = RandomRows(widthRandom, width, 6, 0.6);
        char name[64];
        std::snprintf(name, sizeof name, "w%04u-h006-tail%02u", width, extra);
        put("row_code_paths", name, Encoded(width, 6, rows));
    }

    // The WIC input layer's control block (fuzz/wic_input_fuzz_target.h)
    // before each picture: the whole picture from a source of known size, a
    // flipped rectangle from one that hands over 36 bytes at a time and says
    // no size, a source that says half its size and fails at byte 74, and a
    // buffer one byte short.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> sources = {
        {"whole", {0x00, 0, 1, 1, 0xFF, 0xFF, 0x00, 0}},
        {"chunks-flipped", {0x15, 0, 4, 3, 21, 9, 0x2B, 0}},
        {"failing", {0x02, 3, 1, 1, 8, 8, 0x00, 0}},
        {"short-buffer", {0x03, 0, 2, 2, 17, 5, 0xE1, 0}}};
    for (const auto& picture : pictureInputs) {
        for (const auto& source : sources) {
            std::vector<uint8_t> input = source.second;
            input.insert(input.end(), picture.second.begin(), picture.second.end());
            put("wic_input", picture.first + "-" + source.first, input);
        }
    }

    if (!ok) std::fprintf(stderr, "make_seed_corpus: could not write every file under %s\n", root.c_str());
    return ok ? 0 : 1;
}
