// find_picture SCREENSHOT PICTURE.cut: exit 0 when the screenshot shows the
// CUT picture at its own size somewhere, every pixel black or white as
// libcutload decodes it; 1 when it does not, 2 when a file cannot be read.
#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "cutload.h"

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<QRgb> pixels;  // row by row
};

// Reads the whole file, takes the size from the header, then decodes into rows of exactly
// row_bytes. Opening is not checked separately: a file that cannot be opened leaves data empty,
// and the refusal then comes from the library call. Pixels are appended, so the picture passed in
// must be empty.
bool DecodeCut(const char* path, Picture* picture) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    cutload_info info;
    if (cutload_read_info(data.data(), data.size(), &info) != CUTLOAD_OK) return false;
    std::vector<uint8_t> rows(size_t{info.row_bytes} * info.height);
    if (cutload_decode(data.data(), data.size(), rows.data(), info.row_bytes, nullptr) != CUTLOAD_OK) return false;
    picture->width = static_cast<int>(info.width);
    picture->height = static_cast<int>(info.height);
    for (uint32_t y = 0; y < info.height; ++y) {
        for (uint32_t x = 0; x < info.width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
            const bool white = (rows[y * info.row_bytes + x / 8] >> (7 - x % 8)) & 1;
            picture->pixels.push_back(white ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    return true;
}

// Does no bounds check of its own; the caller must keep the whole picture inside the screen at
// this position.
bool ShowsAt(const QImage& screen, const Picture& picture, int left, int top) {
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(top + y)) + left;
        const QRgb* expected = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        for (int x = 0; x < picture.width; ++x) {
            // The top byte is no colour in Format_RGB32, so only red, green and blue are compared.
            if ((row[x] & 0xFFFFFF) != (expected[x] & 0xFFFFFF)) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: find_picture SCREENSHOT PICTURE.cut\n");
        return 2;
    }
    // One 32-bit format lets ShowsAt read rows as QRgb. An image that failed to load stays null
    // through the conversion and is caught below.
    const QImage screen = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    Picture picture;
    if (screen.isNull() || !DecodeCut(argv[2], &picture)) {
        std::fprintf(stderr, "find_picture: cannot read %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    // Both bounds are inclusive: a 40 pixel picture on a 100 pixel screen is tried at left 0 to
    // 60. A picture larger than the screen gets no try and ends in exit code 1.
    for (int top = 0; top + picture.height <= screen.height(); ++top) {
        for (int left = 0; left + picture.width <= screen.width(); ++left) {
            if (ShowsAt(screen, picture, left, top)) {
                std::printf("find_picture: %s shows %s at %d,%d\n", argv[1], argv[2], left, top);
                return 0;
            }
        }
    }
    std::printf("find_picture: %s does not show %s\n", argv[1], argv[2]);
    return 1;
}
