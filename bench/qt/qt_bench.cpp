// What reading a CUT picture through the Qt plug-in costs a Qt program, beside
// the floor it cannot beat (allocating and filling the same QImage), the bare
// decode into a QImage, and Qt's own PNG reader on the same picture. Prints
// the median of every figure and its ratio to the floor. Then thumbnails
// (QImageReader::setScaledSize) beside the full-size read of the same
// picture, Qt's own smooth scaling of it (what Qt does for a reader without
// the option) and Qt's PNG reader asked for the same size.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/thumbnail_pictures.h"
#include "cutload.h"

namespace {

constexpr int kRounds = 51;

QByteArray Bytes(const std::vector<uint8_t>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
}

// Median wall time of `run` in microseconds; `run` returns the image it made,
// which must not be null.
double MedianMicroseconds(const std::function<QImage()>& run, bool* failed) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const QImage image = run();
        const auto stop = std::chrono::steady_clock::now();
        if (image.isNull()) *failed = true;
        times.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
    std::nth_element(times.begin(), times.begin() + kRounds / 2, times.end());
    return times[kRounds / 2];
}

QImage ReadFrom(QIODevice* device, const char* format) {
    QImageReader reader(device, format);
    return reader.read();
}

QImage Floor(const BenchPicture& picture) {
    QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height), QImage::Format_Mono);
    std::memset(image.bits(), 0, static_cast<size_t>(image.sizeInBytes()));
    return image;
}

QImage DecodeOnly(const BenchPicture& picture) {
    QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height), QImage::Format_Mono);
    if (cutload_decode(picture.cut.data(), picture.cut.size(), image.bits(), image.bytesPerLine(), nullptr) !=
        CUTLOAD_OK)
        return QImage();
    return image;
}

QImage ReadBufferAt(QByteArray* bytes, const char* format, const QSize& size) {
    QBuffer buffer(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    if (size.isValid()) reader.setScaledSize(size);
    return reader.read();
}

QByteArray PngOf(const QImage& image) {
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter(&out, "png").write(image);
    return png;
}

// Each thumbnail picture's full-size read, then to fit 128 and 256 pixels:
// through the plug-in's scaled read, as Qt scales a full read itself, and by
// Qt's PNG reader; medians, as ratios to the full-size read.
void TimeThumbnails(bool* failed) {
    std::printf("  thumbnails: medians of %d rounds from a QBuffer, as a ratio to the full-size read of the same picture\n",
                kRounds);
    for (const ThumbnailPicture& picture : MakeThumbnailPictures()) {
        QByteArray cut = Bytes(picture.cut);
        const QImage full = ReadBufferAt(&cut, "cut", QSize());
        QByteArray png = PngOf(full);
        const double fullRead = MedianMicroseconds([&] { return ReadBufferAt(&cut, "cut", QSize()); }, failed);
        std::printf("    %s, full size %.1f us:\n", picture.name.c_str(), fullRead);
        for (const uint32_t limit : {128u, 256u}) {
            uint32_t width = 0, height = 0;
            FitThumbnail(picture.width, picture.height, limit, &width, &height);
            const QSize size(static_cast<int>(width), static_cast<int>(height));
            const struct {
                const char* label;
                std::function<QImage()> run;
            } entries[] = {
                {"the plug-in's scaled read", [&] { return ReadBufferAt(&cut, "cut", size); }},
                {"full read, then Qt's smooth scaling", [&] {
                     return ReadBufferAt(&cut, "cut", QSize())
                         .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                 }},
                {"Qt's PNG reader, scaled read", [&] { return ReadBufferAt(&png, "png", size); }},
            };
            for (const auto& entry : entries) {
                const double median = MedianMicroseconds(entry.run, failed);
                std::printf("      to %4d x %-4d %-38s %10.1f us  %6.2fx\n", size.width(), size.height(), entry.label,
                            median, median / fullRead);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_PLUGIN_PATH", CUTLOAD_QT_PLUGIN_PATH);
    QCoreApplication application(argc, argv);
    if (!QImageReader::supportedImageFormats().contains("cut")) {
        std::fprintf(stderr, "the plug-in in %s does not load\n", CUTLOAD_QT_PLUGIN_PATH);
        return 1;
    }
    const QString scratch = QStringLiteral(CUTLOAD_BENCH_SCRATCH);
    QDir().mkpath(scratch);
    std::printf("Qt %s plug-in, medians of %d rounds as a ratio to allocating and filling the same QImage\n",
                qVersion(), kRounds);
    bool failed = false;
    for (const BenchPictureKind kind : {BenchPictureKind::kDense, BenchPictureKind::kSparse}) {
        const BenchPicture picture = MakeBenchPicture(kind);
        QByteArray cut = Bytes(picture.cut);
        const QImage reference = DecodeOnly(picture);
        QByteArray png;
        {
            QBuffer out(&png);
            out.open(QIODevice::WriteOnly);
            QImageWriter(&out, "png").write(reference);
        }
        const QString cutFile = scratch + QStringLiteral("/%1.cut").arg(QLatin1String(picture.name));
        QFile file(cutFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(cut) != cut.size()) return 1;
        file.close();

        const struct {
            const char* label;
            std::function<QImage()> run;
        } entries[] = {
            {"allocate+fill (floor)", [&] { return Floor(picture); }},
            {"cutload_decode into a QImage", [&] { return DecodeOnly(picture); }},
            {"QImageReader, QBuffer, format \"cut\"", [&] { QBuffer b(&cut); b.open(QIODevice::ReadOnly); return ReadFrom(&b, "cut"); }},
            {"QImageReader, QBuffer, format from content", [&] { QBuffer b(&cut); b.open(QIODevice::ReadOnly); return ReadFrom(&b, nullptr); }},
            {"QImageReader, file name", [&] { return QImageReader(cutFile).read(); }},
            {"Qt's PNG reader, same picture as 1-bit PNG", [&] { QBuffer b(&png); b.open(QIODevice::ReadOnly); return ReadFrom(&b, "png"); }},
        };
        std::printf("  %s picture, %u x %u (%lld bytes of CUT data, %lld of PNG):\n", picture.name, picture.width,
                    picture.height, static_cast<long long>(cut.size()), static_cast<long long>(png.size()));
        if (QImageReader(cutFile).read() != reference) {
            std::fprintf(stderr, "the plug-in gave another picture than cutload_decode\n");
            return 1;
        }
        double floor = 0;
        for (const auto& entry : entries) {
            const double median = MedianMicroseconds(entry.run, &failed);
            if (floor == 0) floor = median;
            std::printf("    %-46s %10.1f us  %6.2fx\n", entry.label, median, median / floor);
        }
    }
    TimeThumbnails(&failed);
    if (failed) std::fprintf(stderr, "a read failed\n");
    return failed ? 1 : 0;
}
