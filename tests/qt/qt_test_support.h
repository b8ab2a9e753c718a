// What the Qt reader tests share: the warnings of the plug-in, pictures as
// Qt images, and pixel comparison.
#ifndef TESTS_QT_QT_TEST_SUPPORT_H
#define TESTS_QT_QT_TEST_SUPPORT_H

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

// Collects the messages of the category "cutload.qt" while it lives; other
// messages go on to the handler that was there before.
class CutWarnings {
public:
    CutWarnings();
    ~CutWarnings();
    CutWarnings(const CutWarnings&) = delete;
    CutWarnings& operator=(const CutWarnings&) = delete;
    QString all() const { return messages_.join(QLatin1Char('\n')); }
    void Add(const QString& message) { messages_ << message; }

private:
    QStringList messages_;
};

QByteArray ToByteArray(const std::vector<uint8_t>& bytes);

// The picture as a 32-bit image: white where a bit is set, black elsewhere.
QImage ExpectedImage(const TestPicture& picture);

// The PNG that cutconv writes for the CUT file, as Qt reads it.
QImage CutconvPng(const std::string& cutPath, const std::string& pngPath);

// Fails the test at the first pixel whose colour differs, or on another size.
void ExpectSamePixels(const QImage& actual, const QImage& expected);

// For pictures too large to compare as colours: each row's pixels, bit for
// bit (Format_Mono keeps the leftmost pixel in the top bit, as CUT does).
void ExpectSameBits(const QImage& mono, const TestPicture& expected);

// The plug-in's promise about every image it gives: one bit per pixel,
// colour 0 black and colour 1 white, zero padding after each row.
void ExpectMonoBlackAndWhite(const QImage& image);

#endif
