// Writes the batch benchmark's collection: COUNT pictures of 640 x 400 to
// 2048 x 2048, half line art and half dithered, each as CUT (by our encoder)
// and as the same picture in PBM, for the tools that do not read CUT.
//
//   cutconv_bench_collection FOLDER COUNT      writes FOLDER/cut/*.cut and FOLDER/pbm/*.pbm
//
// The pictures come from a seeded generator, so every run gets the same ones.
//   line art: one row in eight changes a few bytes of the row above, the
//             others repeat it, as in drawings and scanned text;
//   dithered: every row changes most of its bytes, as far as one CUT record
//             holds (at most 222 of 256 bytes at width 2048), like a
//             dithered photograph.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/seeded_generator.h"
#include "cut/cut_encode.h"
#include "cutload.h"
#include "tools/cutconv/formats/bit_picture.h"
#include "tools/cutconv/formats/netpbm_format.h"

namespace {

uint32_t Between(SeededGenerator* generator, uint32_t low, uint32_t high) {
    return low + generator->Below(high - low + 1);
}

// Changes `changes` distinct bytes of the row by a non-zero XOR.
void ChangeBytes(SeededGenerator* generator, uint8_t* row, size_t rowBytes, size_t changes) {
    std::vector<uint32_t> order(rowBytes);
    for (size_t i = 0; i < rowBytes; ++i) order[i] = static_cast<uint32_t>(i);
    for (size_t n = 0; n < changes; ++n) {
        const size_t pick = n + generator->Next() % (rowBytes - n);
        std::swap(order[n], order[pick]);
        row[order[n]] ^= generator->NonZeroByte();
    }
}

void Draw(SeededGenerator* generator, bool dithered, BitPicture* picture) {
    const size_t rowBytes = picture->rowBytes();
    const size_t most = cutload::core::CutMaxLiteralsPerRecord(picture->width());
    for (uint32_t r = 0; r < picture->height(); ++r) {
        uint8_t* row = picture->Row(r);
        if (r == 0) {
            std::fill(row, row + rowBytes, 0x00);  // an all-white first row would not fit one record at full width
        } else {
            std::copy(picture->Row(r - 1), picture->Row(r - 1) + rowBytes, row);
        }
        if (dithered) {
            ChangeBytes(generator, row, rowBytes, std::min(most, rowBytes * 3 / 4 + generator->Next() % (rowBytes / 8 + 1)));
        } else if (r == 0 || generator->Next() % 8 == 0) {
            ChangeBytes(generator, row, rowBytes, std::min<size_t>(most, Between(generator, 1, 8)));
        }
    }
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/cut").c_str(), 0755);
    mkdir((folder + "/pbm").c_str(), 0755);
    SeededGenerator generator{0xC07C0u};
    BitPicture picture;
    uint64_t pixelBytes = 0;
    for (long i = 0; i < count; ++i) {
        const bool dithered = i % 2 == 1;
        picture.Reset(Between(&generator, 640, 2048), Between(&generator, 400, 2048));
        Draw(&generator, dithered, &picture);
        ClearPadBits(&picture);
        std::vector<uint8_t> cut(cutload_encode_bound(picture.width(), picture.height()));
        size_t size = 0;
        const cutload_status encoded = cutload_encode(picture.width(), picture.height(), picture.Row(0),
                                                      static_cast<ptrdiff_t>(picture.stride()), cut.data(),
                                                      cut.size(), &size, nullptr);
        cut.resize(size);
        std::vector<uint8_t> pbm;
        char name[32];
        std::snprintf(name, sizeof name, "%05ld", i);
        if (encoded != CUTLOAD_OK || !Succeeded(EncodePbm(picture, &pbm)) ||
            !WriteFile(folder + "/cut/" + name + ".cut", cut) || !WriteFile(folder + "/pbm/" + name + ".pbm", pbm)) {
            std::fprintf(stderr, "cannot write picture %s\n", name);
            return 1;
        }
        pixelBytes += picture.rowBytes() * picture.height();
    }
    std::printf("%ld pictures, %llu bytes of 1-bit pixels\n", count, static_cast<unsigned long long>(pixelBytes));
    return 0;
}
