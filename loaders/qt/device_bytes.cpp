#include "loaders/qt/device_bytes.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>

#include "cutload.h"

namespace {

constexpr qint64 kMostBytes = static_cast<qint64>(CUTLOAD_MAX_DATA_SIZE);
// How long a pipe or socket may stay silent before the data counts as
// ended: the default of Qt's own waitFor... functions.
constexpr int kWaitMilliseconds = 30000;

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

// A file's size is known: one read of it, up to what any picture can need.
DeviceBytes ReadFile(QIODevice& device) {
    DeviceBytes result;
    Resize(result.holder, std::clamp(device.size() - device.pos(), qint64{0}, kMostBytes));
    qint64 have = 0;
    while (have < result.holder.size()) {
        const qint64 got = device.read(result.holder.data() + have, result.holder.size() - have);
        if (got < 0) result.failure = device.errorString();
        if (got <= 0) break;
        have += got;
    }
    Resize(result.holder, have);
    result.data = result.holder.constData();
    result.size = have;
    return result;
}

// A pipe, socket or process: its writer may pause, or keep its end open
// after the picture. Ask only for bytes the picture surely needs, so that
// no read waits for data that is no part of it, and stop at its last
// record; a device that reads whole requests only (a pipe opened as a file
// descriptor) then never waits past the picture either.
DeviceBytes ReadSequential(QIODevice& device) {
    DeviceBytes result;
    // libcutload follows the records' length bytes as they come. Refused or
    // ended, the bytes read are all the decode needs to say what they hold.
    cutload_extent extent = {};
    qint64 have = 0;
    for (;;) {
        if (cutload_find_extent(result.holder.constData(), static_cast<size_t>(have), &extent) != CUTLOAD_OK ||
            extent.end != 0)
            break;
        // Never more than CUTLOAD_MAX_DATA_SIZE: every one of these bytes belongs to the picture.
        const qint64 needed = have + static_cast<qint64>(extent.needed);
        Resize(result.holder, needed);
        const qint64 got = device.read(result.holder.data() + have, needed - have);
        if (got > 0) {
            have += got;
        } else if (got < 0 || !device.waitForReadyRead(kWaitMilliseconds)) {
            break;  // -1: closed and drained, the end of the data
        }
    }
    Resize(result.holder, have);
    result.data = result.holder.constData();
    result.size = have;
    return result;
}

}  // namespace

DeviceBytes ReadDeviceBytes(QIODevice& device) {
    if (auto* buffer = qobject_cast<QBuffer*>(&device)) return ShareBuffer(*buffer);
    return device.isSequential() ? ReadSequential(device) : ReadFile(device);
}
