/*
 * Gives readers under test bytes from memory in awkward ways: in short slices, with data that
 * arrives only on a wait, with an error partway, or through a real pipe fed by a second thread.
 * The in-memory devices open themselves in their constructors. The pipe's reader and writer share
 * a done flag under a mutex, which shows whether a read finished before the writer gave up holding
 * its end open.
 */
#include "tests/qt/test_devices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

SequentialBytes::SequentialBytes(QByteArray data, qint64 slice, bool arriveOnWait, bool staysOpen)
    : data_(std::move(data)),
      slice_(slice),
      arrived_(arriveOnWait ? std::min(slice, qint64{data_.size()}) : data_.size()),
      staysOpen_(staysOpen) {
    open(QIODevice::ReadOnly);
}

// The base class adds what it has buffered, such as peeked bytes, which taken_ already counts as
// gone.
qint64 SequentialBytes::bytesAvailable() const { return arrived_ - taken_ + QIODevice::bytesAvailable(); }

bool SequentialBytes::waitForReadyRead(int) {
    if (arrived_ == data_.size()) {
        ++waitsAfterTheLastByte_;
        return false;
    }
    arrived_ = std::min(arrived_ + slice_, qint64{data_.size()});
    return true;
}

qint64 SequentialBytes::readData(char* data, qint64 maxSize) {
    if (taken_ == data_.size()) return staysOpen_ ? 0 : -1;  // -1: drained and closed, as a pipe says it
    // This is 0 while more data is still to arrive, so a pause differs from the end's -1.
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
    // With good_ 100, a read of 64 at position 64 gives 36 bytes and the next one fails.
    const qint64 count = std::min(maxSize, good_ - pos());
    std::memcpy(data, data_.constData() + pos(), static_cast<size_t>(count));
    return count;
}

PipeReader::PipeReader(const QByteArray& data, PipeWriting writing) {
    int ends[2];
    if (pipe(ends) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return;
    }
    const bool opened = writing.asStdio
                            ? (stdio_ = fdopen(ends[0], "rb")) != nullptr && file_.open(stdio_, QIODevice::ReadOnly)
                            : file_.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!opened) ADD_FAILURE() << "cannot open the pipe's read end";
    writer_ = std::thread([this, data, writing, fd = ends[1]] {
        for (qint64 at = 0; at < data.size();) {
            qint64 piece = std::min<qint64>(97, data.size() - at);
            // Ends a piece exactly at the pause: for 100, pieces of 97 and 3.
            if (at < writing.pauseAfter) piece = std::min(piece, writing.pauseAfter - at);
            const ssize_t wrote = write(fd, data.constData() + at, static_cast<size_t>(piece));
            if (wrote <= 0) break;
            at += wrote;
            if (at == writing.pauseAfter) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (writing.holdsOpen) {
            std::unique_lock<std::mutex> lock(mutex_);
            // False from wait_for means ten seconds passed without ReaderDone().
            writerClosedFirst_ = !readerDone_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; });
        }
        close(fd);
    });
}

bool PipeReader::ReaderDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    readerDone_.notify_all();
    return !writerClosedFirst_;
}

PipeReader::~PipeReader() {
    // Wakes a writer holding its end open, which join() would otherwise wait out.
    ReaderDone();
    file_.close();  // a writer blocked on a full pipe gets EPIPE and stops
    // QFile leaves a FILE* it was given open.
    if (stdio_ != nullptr) std::fclose(stdio_);
    if (writer_.joinable()) writer_.join();
}
