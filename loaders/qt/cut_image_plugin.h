// The Qt image-format plug-in: names the CUT format ("cut",
// image/x-monochrome-cut) and hands out a CutImageHandler for it.
#ifndef LOADERS_QT_CUT_IMAGE_PLUGIN_H
#define LOADERS_QT_CUT_IMAGE_PLUGIN_H

#include <QImageIOPlugin>

class CutImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "cut.json")

public:
    // CanRead for the format "cut", or for an unnamed format when the
    // device's data begins with the signature, whatever the file is called.
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};

#endif
