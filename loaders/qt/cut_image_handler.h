// Reads one CUT picture from a Qt device into a QImage, through libcutload.
#ifndef LOADERS_QT_CUT_IMAGE_HANDLER_H
#define LOADERS_QT_CUT_IMAGE_HANDLER_H

#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>
#include <QVariant>

class QIODevice;

class CutImageHandler : public QImageIOHandler {
public:
    // True when the device's next bytes begin with the CUT signature. Only
    // peeks: the device is where it was afterwards, a pipe included.
    static bool canRead(QIODevice* device);

    bool canRead() const override;
    // The picture as QImage::Format_Mono, colour 0 black and 1 white. On
    // failure the image is left alone and a warning in the category
    // "cutload.qt" says why, down to the broken row.
    bool read(QImage* image) override;
    // Size and ImageFormat, from the header alone, before read().
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;

private:
    bool ReadPicture(QImage* image);
    QSize PeekSize() const;
    void Warn(const QString& why) const;

    QSize pictureSize_;  // of the picture read() gave, once it has
};

#endif
