#include "tests/qt/test_devices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

SequentialBytes::SequentialBytes(QByteArray data, qint64 slice, bool arriveOnWait)
    : data_(std::move(data)), slice_(slice), arrived_(arriveOnWait ? std::min(slice, qint64{data_.size()}) : data_.size()) {
    open(QIODevice::ReadOnly);
}

qint64 SequentialBytes::bytesAvailable() const { return arrived_ - taken_ + QIODevice::bytesAvailable(); }

bool SequentialBytes::waitForReadyRead(int) {
    if (arrived_ == data_.size()) return false;
    arrived_ = std::min(arrived_ + slice_, qint64{data_.size()});
    return true;
}

qint64 SequentialBytes::readData(char* data, qint64 maxSize) {
    if (taken_ == data_.size()) return -1;  // drained and closed, as a pipe says it
    const qint64 count = std::min({maxSize, slice_, arrived_ - taken_});
    std::memcpy(data, data_.constData() + taken_, static_cast<size_t>(count));
    taken_ += count;
    return count;
}

FailingFile::FailingFile(QByteArray data, qint64 good) : data_(std::move(data)), good_(good) {
    open(QIODevice::ReadOnly);
}

qint64 FailingFile::readData(char* data, qint64 maxSize) {
    if (pos() >= good_) {
        setErrorString(QStringLiteral("input/output error"));
        return -1;
    }
    const qint64 count = std::min(maxSize, good_ - pos());
    std::memcpy(data, data_.constData() + pos(), static_cast<size_t>(count));
    return count;
}

PipeReader::PipeReader(const QByteArray& data) {
    int ends[2];
    if (pipe(ends) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return;
    }
    if (!file_.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ADD_FAILURE() << "cannot open the pipe's read end";
    }
    writer_ = std::thread([data, fd = ends[1]] {
        for (qint64 at = 0; at < data.size();) {
            const ssize_t wrote = write(fd, data.constData() + at, static_cast<size_t>(std::min<qint64>(97, data.size() - at)));
            if (wrote <= 0) break;
            at += wrote;
        }
        close(fd);
    });
}

PipeReader::~PipeReader() {
    file_.close();  // a writer blocked on a full pipe gets EPIPE and stops
    if (writer_.joinable()) writer_.join();
}
