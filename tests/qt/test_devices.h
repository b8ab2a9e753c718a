// Devices that behave as a reader meets them outside a file: a pipe that
// hands out a few bytes a read, a socket whose data is still coming, a real
// pipe fed by another thread, and a file that fails halfway.
#ifndef TESTS_QT_TEST_DEVICES_H
#define TESTS_QT_TEST_DEVICES_H

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <memory>
#include <thread>

// Sequential bytes, at most `slice` of them a read. With arriveOnWait, only
// the first `slice` bytes are there at first and each waitForReadyRead()
// brings the next slice, as with a socket; otherwise all are there, as in a
// pipe whose writer has finished.
class SequentialBytes : public QIODevice {
public:
    SequentialBytes(QByteArray data, qint64 slice, bool arriveOnWait);
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool waitForReadyRead(int msecs) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 slice_;
    qint64 arrived_;  // bytes the "sender" has delivered so far
    qint64 taken_ = 0;
};

// A random-access device, like a file on a failing disk: its reads fail
// after the first `good` bytes.
class FailingFile : public QIODevice {
public:
    FailingFile(QByteArray data, qint64 good);
    qint64 size() const override { return data_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 good_;
};

// The read end of an operating-system pipe as a QFile; a thread writes the
// bytes into the other end in small pieces, then closes it.
class PipeReader {
public:
    explicit PipeReader(const QByteArray& data);
    ~PipeReader();  // waits for the writer
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    QFile& device() { return file_; }

private:
    QFile file_;
    std::thread writer_;
};

#endif
