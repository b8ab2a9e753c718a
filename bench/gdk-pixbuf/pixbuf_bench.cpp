// Times the gdk-pixbuf loader through the real gdk-pixbuf (the caller sets
// GDK_PIXBUF_MODULE_FILE to the build's loaders cache): thumbnails (at_size,
// as gdk-pixbuf-thumbnailer loads) beside the full-size load of the same
// file, on a page and a small picture (bench/thumbnail_pictures.h); then the
// largest pictures there are, 2048 x 65535:
//   largest.cut  every row differs from the one above in 222 bytes, the most a
//                record holds: 16.7 MB of data;
//   bomb.cut     every row repeats the one above: 65 KB of data.
//
//   cut_pixbuf_bench FOLDER                      writes both into FOLDER, prints the times
//   cut_pixbuf_bench --load FILE [SIZE [COUNT]]  loads FILE COUNT times (once by
//                                                default), whole or to fit SIZE x SIZE
//                                                (for /usr/bin/time -v, or callgrind)
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/thumbnail_pictures.h"
#include "cut/cut_encode.h"
#include "cutload.h"

namespace {

constexpr uint32_t kWidth = 2048;
constexpr uint32_t kHeight = 65535;
constexpr size_t kRowBytes = kWidth / 8;

std::vector<uint8_t> Encoded(bool dense) {
    std::vector<uint8_t> rows(kRowBytes * kHeight, 0);
    uint32_t state = 12345;
    const size_t changes = dense ? cutload::core::CutMaxLiteralsPerRecord(kWidth) : 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = rows.data() + size_t{y} * kRowBytes;
        if (y > 0) std::copy(row - kRowBytes, row, row);
        for (size_t i = 0; i < changes; ++i) {
            state = state * 1664525u + 1013904223u;
            row[(i + y) % kRowBytes] ^= static_cast<uint8_t>(1 + (state >> 24) % 255);
        }
    }
    std::vector<uint8_t> data(cutload_encode_bound(kWidth, kHeight));
    size_t size = 0;
    const cutload_status status =
        cutload_encode(kWidth, kHeight, rows.data(), kRowBytes, data.data(), data.size(), &size, nullptr);
    if (status != CUTLOAD_OK) {
        std::fprintf(stderr, "cut_pixbuf_bench: %s\n", cutload_status_text(status));
        std::exit(1);
    }
    data.resize(size);
    return data;
}

bool Write(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && written;
}

// One load; false (with the reason on stderr) when it fails.
bool Load(const std::string& path, int size) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = size > 0 ? gdk_pixbuf_new_from_file_at_size(path.c_str(), size, size, &error)
                                 : gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (pixbuf == nullptr) {
        std::fprintf(stderr, "cut_pixbuf_bench: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    g_object_unref(pixbuf);
    return true;
}

// The floor of a full-size load: a pixbuf of that size made and filled.
bool Fill(const std::string&, int) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
    if (pixbuf == nullptr) return false;
    std::memset(gdk_pixbuf_get_pixels(pixbuf), 0xFF, gdk_pixbuf_get_byte_length(pixbuf));
    g_object_unref(pixbuf);
    return true;
}

// The times of `rounds` runs in milliseconds, sorted; empty when a run failed.
std::vector<double> Times(const std::string& path, int size, int rounds, bool (*run)(const std::string&, int)) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!run(path, size)) return {};
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times;
}

// The fastest and the median of `rounds` runs, in milliseconds.
bool Time(const char* label, const std::string& path, int size, int rounds,
          bool (*run)(const std::string&, int) = Load) {
    const std::vector<double> times = Times(path, size, rounds, run);
    if (times.empty()) return false;
    std::printf("  %-44s %9.1f ms fastest %9.1f ms median of %d\n", label, times.front(), times[times.size() / 2],
                rounds);
    return true;
}

// Each picture at full size and to fit 128 and 256 pixels, medians of
// `rounds`, each thumbnail also as a ratio to the full-size load.
bool TimeThumbnails(const std::string& folder, int rounds) {
    std::printf("gdk-pixbuf loader, thumbnails (gdk_pixbuf_new_from_file_at_size) beside the full-size load\n"
                "(gdk_pixbuf_new_from_file) of the same file, medians of %d rounds:\n", rounds);
    std::printf("  %-28s %9s %18s %18s\n", "picture", "full size", "to fit 128", "to fit 256");
    int index = 0;
    for (const ThumbnailPicture& picture : MakeThumbnailPictures()) {
        const std::string path = folder + "/thumbnail-" + std::to_string(index++) + ".cut";
        if (picture.cut.empty() || !Write(path, picture.cut)) return false;
        const std::vector<double> full = Times(path, 0, rounds, Load);
        const std::vector<double> small = Times(path, 128, rounds, Load);
        const std::vector<double> larger = Times(path, 256, rounds, Load);
        if (full.empty() || small.empty() || larger.empty()) return false;
        const double fullMedian = full[full.size() / 2];
        const double smallMedian = small[small.size() / 2], largerMedian = larger[larger.size() / 2];
        std::printf("  %-28s %6.2f ms %6.2f ms (%5.2fx) %6.2f ms (%5.2fx)\n", picture.name.c_str(), fullMedian,
                    smallMedian, smallMedian / fullMedian, largerMedian, largerMedian / fullMedian);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--load") {
        const int size = argc >= 4 ? std::atoi(argv[3]) : 0, count = argc >= 5 ? std::atoi(argv[4]) : 1;
        for (int i = 0; i < count; ++i)
            if (!Load(argv[2], size)) return 1;
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: cut_pixbuf_bench FOLDER | --load FILE [SIZE [COUNT]]\n");
        return 2;
    }
    const std::string largest = std::string(argv[1]) + "/largest.cut";
    const std::string bomb = std::string(argv[1]) + "/bomb.cut";
    const std::vector<uint8_t> largestData = Encoded(true);
    const std::vector<uint8_t> bombData = Encoded(false);
    if (!Write(largest, largestData) || !Write(bomb, bombData)) {
        std::fprintf(stderr, "cut_pixbuf_bench: cannot write into %s\n", argv[1]);
        return 1;
    }
    if (!TimeThumbnails(argv[1], 31)) {
        std::fprintf(stderr, "cut_pixbuf_bench: the thumbnail pictures failed\n");
        return 1;
    }
    std::printf("gdk-pixbuf loader, 2048 x 65535 pictures: largest.cut %zu bytes, bomb.cut %zu bytes\n",
                largestData.size(), bombData.size());
    const bool ok = Time("floor: a 2048 x 65535 pixbuf made and filled", largest, 0, 5, Fill) &&
                    Time("largest.cut, full size (402 MB of RGB)", largest, 0, 5) &&
                    Time("largest.cut, to fit 128 x 128 (4 x 128)", largest, 128, 5) &&
                    Time("bomb.cut, full size", bomb, 0, 5) && Time("bomb.cut, to fit 128 x 128", bomb, 128, 5);
    return ok ? 0 : 1;
}
