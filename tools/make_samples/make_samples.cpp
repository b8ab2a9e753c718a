// Draws the sample pictures of samples/ and writes them as CUT files through
// the project's encoder: make_samples OUTDIR
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cutload.h"

namespace {

struct Canvas {
    uint32_t width, height;
    size_t rowBytes;
    std::vector<uint8_t> rows;
    Canvas(uint32_t w, uint32_t h) : width(w), height(h), rowBytes((w + 7) / 8), rows(rowBytes * h, 0) {}
    void Set(uint32_t x, uint32_t y) { rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
};

bool Write(const std::string& path, const Canvas& canvas) {
    std::vector<uint8_t> data(cutload_encode_bound(canvas.width, canvas.height));
    size_t size = 0;
    const cutload_status status = cutload_encode(canvas.width, canvas.height, canvas.rows.data(),
                                                 static_cast<ptrdiff_t>(canvas.rowBytes), data.data(),
                                                 data.size(), &size, nullptr);
    if (status != CUTLOAD_OK) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), cutload_status_text(status));
        return false;
    }
    data.resize(size);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && ok;
}

// Concentric rings, a frame and a solid corner at the top left, which shows at
// a glance whether a viewer put the picture the right way up.
Canvas Rings() {
    Canvas c(320, 200);
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) {
            const double dx = x - 160.0, dy = y - 100.0;
            const int ring = static_cast<int>(std::sqrt(dx * dx + dy * dy)) / 6;
            const bool frame = x < 4 || y < 4 || x >= c.width - 4 || y >= c.height - 4;
            const bool corner = x + y < 48;
            if (frame || corner || (ring % 2 == 0 && ring < 15)) c.Set(x, y);
        }
    return c;
}

// An ordered-dither gradient: dense rows, like a dithered photograph.
Canvas Gradient() {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    Canvas c(256, 128);
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x)
            if ((x * 16) / c.width > static_cast<uint32_t>(bayer[y % 4][x % 4])) c.Set(x, y);
    return c;
}

// A checkerboard of 8-pixel squares, 7 pixels narrower than a whole byte row.
Canvas Checker() {
    Canvas c(121, 64);
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x)
            if (((x / 8) + (y / 8)) % 2 == 0) c.Set(x, y);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = Write(dir + "/rings.cut", Rings()) && Write(dir + "/gradient.cut", Gradient()) &&
                    Write(dir + "/checker.cut", Checker());
    return ok ? 0 : 1;
}
