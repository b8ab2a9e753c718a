// Reads one CUT picture from a Qt device into a QImage, through libcutload.
#ifndef LOADERS_QT_CUT_IMAGE_HANDLER_H
#define LOADERS_QT_CUT_IMAGE_HANDLER_H

#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>

class QIODevice;

class CutImageHandler : public QImageIOHandler {
public:
    // True when the device's next bytes begin with the CUT signature. Only
    // peeks: the device is where it was afterwards, a pipe included.
    static bool canRead(QIODevice* device);

    bool canRead() const override;
    // The picture as QImage::Format_Mono, colour 0 black and 1 white; at a
    // scaled size other than its own, as QImage::Format_Grayscale8, each
    // pixel the share of white in the area it covers (cutload_scale_to_grey).
    // On failure the image is left alone and a warning in the category
    // "cutload.qt" says why, down to the broken row.
    bool read(QImage* image) override;
    // Size and ImageFormat, from the header alone, before read(); ScaledSize
    // as it was set.
    QVariant option(ImageOption option) const override;
    // ScaledSize: the size read() gives the picture at (an empty size: its own).
    void setOption(ImageOption option, const QVariant& value) override;
    bool supportsOption(ImageOption option) const override;

private:
    bool ReadPicture(QImage* image);
    bool DecodeInto(const uint8_t* data, size_t size, void* firstRow, ptrdiff_t rowStep) const;
    bool ScalesTo(const QSize& pictureSize) const;
    QSize PeekSize() const;
    void Warn(const QString& why) const;

    QSize pictureSize_;  // of the picture read() gave, once it has
    QSize scaledSize_;   // what QImageReader::setScaledSize asked for
};

#endif
