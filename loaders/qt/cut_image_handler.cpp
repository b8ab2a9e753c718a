#include "loaders/qt/cut_image_handler.h"

#include <QFileDevice>
#include <QIODevice>
#include <QImageReader>
#include <QLoggingCategory>
#include <QVector>
#include <QtGlobal>

#include <cstring>
#include <memory>
#include <new>

#include "cutload.h"
#include "loaders/qt/device_bytes.h"

namespace {

Q_LOGGING_CATEGORY(cutLog, "cutload.qt", QtWarningMsg)

// Bit value 0 is black and 1 white, as in CUT; Format_Mono takes the
// leftmost pixel from the most significant bit, as CUT stores it, so the
// decoded rows are the image's rows as they are.
const QVector<QRgb>& BlackAndWhite() {
    static const QVector<QRgb> colours{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    return colours;
}

// The QImage for the picture. Qt 6 measures it against its allocation limit
// first, as its own readers do.
bool AllocateImage(const QSize& size, QImage::Format format, QImage* image) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QImageIOHandler::allocateImage(size, format, image);
#else
    *image = QImage(size, format);
    return !image->isNull();
#endif
}

QString AllocationFailureText(const QSize& size) {
    QString text = QStringLiteral("cannot allocate a picture of %1 x %2 pixels").arg(size.width()).arg(size.height());
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (QImageReader::allocationLimit() != 0) {
        text += QStringLiteral(" within Qt's allocation limit of %1 MB (raise it with "
                               "QImageReader::setAllocationLimit or QT_IMAGEIO_MAXALLOC)")
                    .arg(QImageReader::allocationLimit());
    }
#endif
    return text;
}

// The bytes of each row after its last byte of pixels: Qt pads rows to four
// bytes and libcutload writes only the pixel bytes; zero, not whatever the
// allocator left there.
void ClearRowPadding(QImage& image, uint32_t rowBytes) {
    const auto step = static_cast<size_t>(image.bytesPerLine());
    if (step <= rowBytes) return;
    uchar* row = image.bits();
    for (int r = 0; r < image.height(); ++r, row += step) std::memset(row + rowBytes, 0, step - rowBytes);
}

// Up to `size` bytes from the device without using them up; 0 on failure.
// A pipe's peek gives what one read of it gives, which can be fewer bytes
// than a header: peek again while that brings more, but never wait.
qint64 PeekUpTo(QIODevice& device, char* head, qint64 size) {
    qint64 got = 0;
    while (got < size) {
        const qint64 now = device.peek(head, size);
        if (now <= got) break;
        got = now;
    }
    return got;
}

}  // namespace

bool CutImageHandler::canRead(QIODevice* device) {
    if (device == nullptr || !device->isReadable()) return false;
    try {
        char head[CUTLOAD_SIGNATURE_SIZE];
        const qint64 got = PeekUpTo(*device, head, sizeof head);
        return cutload_has_signature(head, static_cast<size_t>(got)) != 0;
    } catch (...) {
        return false;  // a pipe's peek can allocate; no exception goes back into Qt
    }
}

bool CutImageHandler::canRead() const {
    if (!canRead(device())) return false;
    try {
        setFormat("cut");
    } catch (...) {
    }
    return true;
}

bool CutImageHandler::read(QImage* image) {
    // Qt calls in from code that may not be built for exceptions: none
    // leaves here. The one we can meet is a failed allocation.
    try {
        return ReadPicture(image);
    } catch (const std::bad_alloc&) {
        Warn(QStringLiteral("out of memory"));
    } catch (...) {
        Warn(QStringLiteral("an unexpected error"));
    }
    return false;
}

bool CutImageHandler::ReadPicture(QImage* image) {
    if (image == nullptr || device() == nullptr || !device()->isReadable()) return false;
    const DeviceBytes input = ReadDeviceBytes(*device());
    if (!input.failure.isEmpty()) {
        Warn(QStringLiteral("the device could not be read: ") + input.failure);
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(input.data);
    const auto size = static_cast<size_t>(input.size);

    cutload_info info;
    const cutload_status header = cutload_read_info(data, size, &info);
    if (header != CUTLOAD_OK) {
        Warn(QString::fromUtf8(cutload_status_text(header)));
        return false;
    }
    const QSize ownSize(static_cast<int>(info.width), static_cast<int>(info.height));
    const bool scaled = ScalesTo(ownSize);
    const QSize imageSize = scaled ? scaledSize_ : ownSize;
    QImage picture;
    if (!AllocateImage(imageSize, scaled ? QImage::Format_Grayscale8 : QImage::Format_Mono, &picture)) {
        Warn(AllocationFailureText(imageSize));
        return false;
    }
    if (scaled) {
        // The 1-bit rows on the way to the grey picture, never a QImage of the full size.
        const std::unique_ptr<uint8_t[]> rows(new uint8_t[size_t{info.row_bytes} * info.height]);
        if (!DecodeInto(data, size, rows.get(), info.row_bytes)) return false;
        const cutload_status status =
            cutload_scale_to_grey(rows.get(), info.row_bytes, info.width, info.height, picture.bits(),
                                  picture.bytesPerLine(), static_cast<uint32_t>(imageSize.width()),
                                  static_cast<uint32_t>(imageSize.height()));
        if (status != CUTLOAD_OK) {
            Warn(QString::fromUtf8(cutload_status_text(status)));
            return false;
        }
        ClearRowPadding(picture, static_cast<uint32_t>(imageSize.width()));
    } else {
        picture.setColorTable(BlackAndWhite());
        if (!DecodeInto(data, size, picture.bits(), picture.bytesPerLine())) return false;
        ClearRowPadding(picture, info.row_bytes);
    }
    pictureSize_ = ownSize;
    *image = std::move(picture);
    return true;
}

bool CutImageHandler::DecodeInto(const uint8_t* data, size_t size, void* firstRow, ptrdiff_t rowStep) const {
    cutload_failure failure;
    const cutload_status decoded = cutload_decode(data, size, firstRow, rowStep, &failure);
    if (decoded == CUTLOAD_BROKEN) {
        char line[256];
        cutload_describe_failure(&failure, line, sizeof line);
        Warn(QStringLiteral("broken data: ") + QString::fromUtf8(line));
        return false;
    }
    if (decoded != CUTLOAD_OK) {
        Warn(QString::fromUtf8(cutload_status_text(decoded)));
        return false;
    }
    return true;
}

// A scaled size of no pixels asks for nothing: the picture keeps its own.
bool CutImageHandler::ScalesTo(const QSize& pictureSize) const {
    return !scaledSize_.isEmpty() && scaledSize_ != pictureSize;
}

QSize CutImageHandler::PeekSize() const {
    // After read() the device has moved on; the size is known by then.
    if (pictureSize_.isValid()) return pictureSize_;
    if (device() == nullptr || !device()->isReadable()) return QSize();
    char head[CUTLOAD_MIN_DATA_SIZE];
    const qint64 got = PeekUpTo(*device(), head, sizeof head);
    cutload_info info;
    if (cutload_read_info(head, static_cast<size_t>(got), &info) != CUTLOAD_OK) return QSize();
    return QSize(static_cast<int>(info.width), static_cast<int>(info.height));
}

QVariant CutImageHandler::option(ImageOption option) const {
    try {
        if (option == ScaledSize) return scaledSize_;
        if (option != Size && option != ImageFormat) return QVariant();
        const QSize size = PeekSize();
        if (!size.isValid()) return QVariant();
        if (option == Size) return size;
        return static_cast<int>(ScalesTo(size) ? QImage::Format_Grayscale8 : QImage::Format_Mono);
    } catch (...) {
        return QVariant();
    }
}

void CutImageHandler::setOption(ImageOption option, const QVariant& value) {
    if (option == ScaledSize) scaledSize_ = value.toSize();
}

bool CutImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat || option == ScaledSize;
}

void CutImageHandler::Warn(const QString& why) const {
    try {
        QString source = QStringLiteral("CUT picture");
        if (const auto* file = qobject_cast<const QFileDevice*>(device())) source = file->fileName();
        qCWarning(cutLog, "%s: cannot read the picture: %s", qUtf8Printable(source), qUtf8Printable(why));
    } catch (...) {
        // Out of memory even for the message: the failed read says enough.
    }
}
