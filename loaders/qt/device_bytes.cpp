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

// How far the picture's data surely reaches, from the bytes that have come:
// its row records are followed by their length bytes as they arrive.
class PictureExtent {
public:
    // The fewest bytes the data can have, given its first `size` bytes: 64
    // until the header is in, then the records followed so far and one byte
    // for each record still to come. Once ended(), exactly where the
    // picture's data ends (or where it broke off); no byte after that
    // belongs to it.
    qint64 Follow(const uint8_t* data, qint64 size) {
        if (!hasHeader_ && !ended_) ReadHeader(data, size);
        while (hasHeader_ && !ended_ && recordsLeft_ != 0 && nextRecord_ < size) {
            const uint8_t length = data[nextRecord_];
            if (length == 0) {  // broken: the decode says so
                End(nextRecord_ + 1);
                break;
            }
            nextRecord_ += length;
            --recordsLeft_;
        }
        if (hasHeader_ && !ended_ && recordsLeft_ == 0) End(nextRecord_);
        if (ended_) return end_;
        if (!hasHeader_) return CUTLOAD_MIN_DATA_SIZE;
        return std::max<qint64>(CUTLOAD_MIN_DATA_SIZE, nextRecord_ + recordsLeft_);
    }
    bool ended() const { return ended_; }

private:
    void ReadHeader(const uint8_t* data, qint64 size) {
        if (size < static_cast<qint64>(CUTLOAD_MIN_DATA_SIZE)) return;
        cutload_info info;
        if (cutload_read_info(data, static_cast<size_t>(size), &info) != CUTLOAD_OK) {
            End(CUTLOAD_MIN_DATA_SIZE);  // refused: the first 64 bytes say why
            return;
        }
        hasHeader_ = true;
        recordsLeft_ = info.height;
        nextRecord_ = CUTLOAD_RECORDS_OFFSET;
    }
    void End(qint64 at) {
        ended_ = true;
        end_ = std::max<qint64>(CUTLOAD_MIN_DATA_SIZE, at);  // the first 64 always belong
    }

    bool hasHeader_ = false;
    bool ended_ = false;
    qint64 end_ = 0;
    qint64 nextRecord_ = 0;  // where the next record's length byte is
    qint64 recordsLeft_ = 0;
};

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
    PictureExtent extent;
    qint64 have = 0;
    for (;;) {
        const qint64 needed =
            std::min(kMostBytes, extent.Follow(reinterpret_cast<const uint8_t*>(result.holder.constData()), have));
        if (have >= needed) break;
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
