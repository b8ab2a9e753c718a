// Reading at a scaled size (QImageReader::setScaledSize, as thumbnailers
// read): the plug-in makes the grey area average itself, from every source,
// at any size, and Qt's clip rectangles around it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QRect>
#include <QtGlobal>

#include <random>
#include <string>
#include <vector>

#include "cutload.h"
#include "tests/qt/qt_test_support.h"
#include "tests/qt/test_devices.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_average.h"
#include "tests/support/temp_folder.h"

namespace {

// The picture averaged to `size` by the plain reference average, as a grey image.
QImage ReferenceImage(const TestPicture& picture, const QSize& size) {
    const std::vector<uint8_t> greys =
        ReferenceGreyAverage(picture.rows.data(), (picture.width + 7) / 8, picture.width, picture.height,
                             static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height()));
    QImage image(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y)
        std::copy_n(greys.data() + static_cast<size_t>(y) * size.width(), size.width(), image.scanLine(y));
    return image;
}

// Same size and the same greys, and (as the plug-in gives them, not after
// Qt's copy of a part) zero bytes after each row's pixels.
void ExpectSameGreys(const QImage& actual, const QImage& expected, bool zeroPadding = true) {
    ASSERT_EQ(actual.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(actual.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y) {
        const uchar* row = actual.constScanLine(y);
        const uchar* expectedRow = expected.constScanLine(y);
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(row[x], expectedRow[x]) << "pixel (" << x << ", " << y << ")";
        for (int pad = actual.width(); zeroPadding && pad < actual.bytesPerLine(); ++pad)
            ASSERT_EQ(row[pad], 0) << "row " << y << ", byte " << pad;
    }
}

QImage ReadBufferAt(const QByteArray& bytes, const QSize& size) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(size);
    return reader.read();
}

class ScaledFromEverySource : public ::testing::TestWithParam<Source> {};

TEST_P(ScaledFromEverySource, GivesTheAreaAverageAsGrey) {
    std::mt19937 random(91);
    const TestPicture picture = RandomPicture(random, 301, 157, 0.3);
    const QByteArray bytes = ToByteArray(EncodeForTest(picture));
    TempFolder folder;
    for (const QSize size : {QSize(128, 67), QSize(1, 1), QSize(40, 157), QSize(602, 200), QSize(7, 300)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        SourceUnderTest input(GetParam(), bytes, folder);
        QImageReader& reader = input.reader();
        CutWarnings warnings;
        EXPECT_TRUE(reader.supportsOption(QImageIOHandler::ScaledSize));
        reader.setScaledSize(size);
        EXPECT_EQ(reader.size(), QSize(301, 157)) << "the picture's own size";
        // Qt hands the scaled size to the plug-in only when it reads.
        EXPECT_EQ(reader.imageFormat(), QImage::Format_Mono);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString() << ": " << warnings.all().toStdString();
        ExpectSameGreys(image, ReferenceImage(picture, size));
        EXPECT_EQ(warnings.all(), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ScaledFromEverySource,
                         ::testing::Values(Source::kFileName, Source::kBuffer, Source::kBufferPastOtherData,
                                           Source::kPipeInSlices, Source::kDataStillComing, Source::kRealPipe),
                         [](const ::testing::TestParamInfo<Source>& param) { return SourceName(param.param); });

TEST(ScaledRead, AtThePicturesOwnSizeOrNoneIsTheBlackAndWhitePicture) {
    std::mt19937 random(92);
    const TestPicture picture = RandomPicture(random, 50, 20, 0.4);
    const QByteArray bytes = ToByteArray(EncodeForTest(picture));
    for (const QSize size : {QSize(50, 20), QSize(0, 0), QSize(0, 10), QSize(-1, -1)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        const QImage image = ReadBufferAt(bytes, size);
        ASSERT_FALSE(image.isNull());
        ExpectMonoBlackAndWhite(image);
        ExpectSameBits(image, picture);
    }
}

TEST(ScaledRead, ABrokenPictureFailsWithItsReason) {
    std::vector<uint8_t> bytes = ReadFileBytes(CUTLOAD_SOURCE_DIR "/samples/rings.cut");
    bytes.resize(300);
    CutWarnings warnings;
    EXPECT_TRUE(ReadBufferAt(ToByteArray(bytes), QSize(32, 20)).isNull());
    EXPECT_TRUE(warnings.all().contains(QStringLiteral("cannot read the picture: broken data: row 21: the record runs "
                                                       "past the end of the data")))
        << warnings.all().toStdString();
}

// Qt cuts a scaled clip rectangle from the scaled picture; a clip rectangle
// of the full picture, which the plug-in does not take, makes Qt read the
// whole picture, cut it and scale the cut itself.
TEST(ScaledRead, QtCutsItsClipRectanglesAroundTheScaledPicture) {
    std::mt19937 random(93);
    const TestPicture picture = RandomPicture(random, 200, 120, 0.3);
    const QByteArray bytes = ToByteArray(EncodeForTest(picture));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(100, 60));
    reader.setScaledClipRect(QRect(10, 5, 30, 20));
    ExpectSameGreys(reader.read(), ReferenceImage(picture, QSize(100, 60)).copy(QRect(10, 5, 30, 20)), false);

    QBuffer again;
    again.setData(bytes);
    again.open(QIODevice::ReadOnly);
    QImageReader clipped(&again);
    clipped.setClipRect(QRect(0, 0, 100, 60));
    clipped.setScaledSize(QSize(50, 30));
    const QImage image = clipped.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image, ReadBufferAt(bytes, QSize())
                         .copy(QRect(0, 0, 100, 60))
                         .scaled(50, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// Qt 6 counts only the image it is given against its allocation limit: a
// thumbnail of the largest picture opens under the default limit, which
// the picture at full size is over.
TEST(ScaledRead, TheLargestPictureThumbnailsWithinQtsDefaultLimit) {
    std::mt19937 random(2048);
    const TestPicture picture = RandomPicture(random, CUTLOAD_MAX_WIDTH, CUTLOAD_MAX_HEIGHT, 0.01);
    const QByteArray bytes = ToByteArray(EncodeForTest(picture));
    const int limitBefore = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(128);
    CutWarnings warnings;
    const QImage thumbnail = ReadBufferAt(bytes, QSize(4, 128));
    QImageReader::setAllocationLimit(limitBefore);
    ASSERT_FALSE(thumbnail.isNull()) << warnings.all().toStdString();
    // What libcutload's scaling gives, which the reference matches on smaller pictures.
    QImage expected(4, 128, QImage::Format_Grayscale8);
    expected.fill(0);
    ASSERT_EQ(cutload_scale_to_grey(picture.rows.data(), 256, CUTLOAD_MAX_WIDTH, CUTLOAD_MAX_HEIGHT, expected.bits(),
                                    expected.bytesPerLine(), 4, 128),
              CUTLOAD_OK);
    ExpectSameGreys(thumbnail, expected);
}
#endif

}  // namespace
