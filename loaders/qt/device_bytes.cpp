#include "loaders/qt/device_bytes.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>

#include "cutload.h"

namespace {

constexpr qint64 kMostBytes = static_cast<qint64>(CUTLOAD_MAX_DATA_SIZE);
// The first buffer for data of unknown length; it doubles while data comes,
// so that a small picture from a pipe costs a small buffer.
constexpr qint64 kFirstBuffer = 64 * 1024;
// How long a pipe or socket may stay silent before the data counts as
// ended: the default of Qt's own waitFor... functions.
constexpr int kWaitMilliseconds = 30000;

// A file's size is known: one buffer of that size, one read.
qint64 FirstBufferSize(const QIODevice& device) {
    if (device.isSequential()) return kFirstBuffer;
    return std::clamp(device.size() - device.pos(), qint64{0}, kMostBytes);
}

// QByteArray takes an int in Qt 5: every size here is at most kMostBytes.
void Resize(QByteArray& bytes, qint64 size) { bytes.resize(static_cast<int>(size)); }

// The bytes are in memory already: a program that hands a QBuffer to
// QImageReader (a download, a thumbnail) need not pay for a copy.
DeviceBytes ShareBuffer(QBuffer& buffer) {
    DeviceBytes result;
    const qint64 at = buffer.pos();
    result.holder = buffer.data();
    result.size = std::clamp(qint64{result.holder.size()} - at, qint64{0}, kMostBytes);
    result.data = result.holder.constData() + (result.size == 0 ? 0 : at);
    buffer.seek(at + result.size);
    return result;
}

}  // namespace

DeviceBytes ReadDeviceBytes(QIODevice& device) {
    if (auto* buffer = qobject_cast<QBuffer*>(&device)) return ShareBuffer(*buffer);
    DeviceBytes result;
    Resize(result.holder, FirstBufferSize(device));
    qint64 have = 0;
    for (;;) {
        if (have == result.holder.size()) {
            if (have == kMostBytes || (!device.isSequential() && device.atEnd())) break;
            Resize(result.holder, std::min(kMostBytes, std::max(kFirstBuffer, 2 * have)));
        }
        const qint64 got = device.read(result.holder.data() + have, result.holder.size() - have);
        if (got > 0) {
            have += got;
        } else if (got < 0) {
            // A pipe, socket or process says -1 when it is closed and drained:
            // the end of the data. From a file it is a real read error.
            if (!device.isSequential()) result.failure = device.errorString();
            break;
        } else if (!device.isSequential() || !device.waitForReadyRead(kWaitMilliseconds)) {
            break;
        }
    }
    Resize(result.holder, have);
    result.data = result.holder.constData();
    result.size = have;
    return result;
}
