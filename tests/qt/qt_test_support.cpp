/*
 * Catches the log messages of the cutload.qt category while a CutWarnings object lives, and builds
 * and compares images for the Qt tests. The object and the message handler meet through two
 * file-level pointers, so construction and destruction have to pair up. The comparisons check
 * sizes before they read rows. Their fatal checks leave only the helper, so the calling test goes
 * on after a failure.
 */
#include "tests/qt/qt_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QtGlobal>

#include <cstring>

namespace {

CutWarnings* activeWarnings = nullptr;
// Receives the messages that are not collected, and is put back when the collector ends.
QtMessageHandler previousHandler = nullptr;

// Sorts by category and not by type, so any message of cutload.qt is collected and goes no
// further. The category may be null and is checked before strcmp reads it.
void CollectMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (activeWarnings != nullptr && context.category != nullptr &&
        std::strcmp(context.category, "cutload.qt") == 0) {
        activeWarnings->Add(message);
        return;
    }
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

}  // namespace

// The pointer is set before the handler goes in, so the first message already has a target. Only
// one object may live at a time: a second would store CollectMessage as its own previousHandler,
// and forwarding a message would never end.
CutWarnings::CutWarnings() {
    activeWarnings = this;
    previousHandler = qInstallMessageHandler(CollectMessage);
}

CutWarnings::~CutWarnings() {
    // The handler goes first, so that no message arrives for an object that is being destroyed.
    qInstallMessageHandler(previousHandler);
    activeWarnings = nullptr;
}

QByteArray ToByteArray(const std::vector<uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Turns the packed rows into one 32-bit pixel per bit, set bits white, independently of the code
// under test.
QImage ExpectedImage(const TestPicture& picture) {
    QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height), QImage::Format_RGB32);
    const size_t rowBytes = (picture.width + 7) / 8;
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.rows.data() + y * rowBytes;
        for (uint32_t x = 0; x < picture.width; ++x) {
            const bool white = (row[x / 8] >> (7 - x % 8)) & 1;
            image.setPixel(static_cast<int>(x), static_cast<int>(y), white ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    return image;
}

QImage CutconvPng(const std::string& cutPath, const std::string& pngPath) {
    // Waits for the program to end. A program that cannot be started or crashes gives a negative
    // status, so it fails the same check as an exit code other than 0.
    const int status = QProcess::execute(QStringLiteral(CUTCONV_PATH),
                                         {QStringLiteral("--force"), QString::fromStdString(cutPath),
                                          QStringLiteral("-o"), QString::fromStdString(pngPath)});
    EXPECT_EQ(status, 0) << "cutconv could not convert " << cutPath;
    QImage png(QString::fromStdString(pngPath), "png");
    // Not fatal, so the caller may get a null image back.
    EXPECT_FALSE(png.isNull()) << "Qt cannot read " << pngPath;
    return png;
}

void ExpectSamePixels(const QImage& actual, const QImage& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    // Both sides are brought to one format, so images that store the same colours differently
    // still compare equal.
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < e.height(); ++y) {
        const auto* actualRow = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* expectedRow = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < e.width(); ++x) {
            if (actualRow[x] != expectedRow[x]) {
                FAIL() << "first different pixel at x " << x << ", y " << y << ": #" << std::hex
                       << (actualRow[x] & 0xFFFFFF) << " instead of #" << (expectedRow[x] & 0xFFFFFF);
            }
        }
    }
}

void ExpectSameBits(const QImage& mono, const TestPicture& expected) {
    ASSERT_EQ(mono.size(), QSize(static_cast<int>(expected.width), static_cast<int>(expected.height)));
    const size_t rowBytes = (expected.width + 7) / 8;
    // Keeps the bits of the last byte that are pixels: width 13 shifts by 3 and gives 0xF8. The
    // outer % 8 makes a full last byte shift by 0; without it width 40 would shift by 8 and the
    // mask would be 0, ignoring that byte.
    const auto lastByteMask = static_cast<uint8_t>(0xFF << ((8 - expected.width % 8) % 8));
    for (uint32_t y = 0; y < expected.height; ++y) {
        const uint8_t* actualRow = mono.constScanLine(static_cast<int>(y));
        const uint8_t* expectedRow = expected.rows.data() + y * rowBytes;
        // Whole bytes are compared directly and the last one through the mask. The width must be
        // at least 1, or rowBytes - 1 would wrap around.
        const bool same = std::memcmp(actualRow, expectedRow, rowBytes - 1) == 0 &&
                          ((actualRow[rowBytes - 1] ^ expectedRow[rowBytes - 1]) & lastByteMask) == 0;
        ASSERT_TRUE(same) << "row " << y << " differs";
    }
}

void ExpectMonoBlackAndWhite(const QImage& image) {
    EXPECT_EQ(image.format(), QImage::Format_Mono);
    // The order matters: index 0 is black and 1 is white, so a set bit is a white pixel.
    const QVector<QRgb> blackAndWhite{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    EXPECT_EQ(image.colorTable(), blackAndWhite);
    // The bytes Qt pads each row with are zero, not what the allocator left.
    const int rowBytes = (image.width() + 7) / 8;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        // Qt pads rows to a multiple of 4 bytes: at width 40, 5 bytes hold pixels and bytes 5 to 7
        // are checked.
        for (int pad = rowBytes; pad < image.bytesPerLine(); ++pad) {
            ASSERT_EQ(row[pad], 0) << "row " << y << ", byte " << pad;
        }
    }
}
