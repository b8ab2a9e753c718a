#include "loaders/qt/cut_image_plugin.h"

#include <memory>

#include "loaders/qt/cut_image_handler.h"

// Qt calls both from code that may not be built for exceptions: a failed
// allocation is "cannot read" here, not an exception in Qt.

QImageIOPlugin::Capabilities CutImagePlugin::capabilities(QIODevice* device, const QByteArray& format) const {
    if (format == "cut") return CanRead;
    if (!format.isEmpty()) return {};
    if (CutImageHandler::canRead(device)) return CanRead;
    return {};
}

QImageIOHandler* CutImagePlugin::create(QIODevice* device, const QByteArray& format) const {
    try {
        auto handler = std::make_unique<CutImageHandler>();
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("cut") : format);
        return handler.release();
    } catch (...) {
        return nullptr;
    }
}
