// Devices that behave as a reader meets them outside a file: a pipe that
// hands out a few bytes a read, a socket whose data is still coming, a real
// pipe fed by another thread, and a file that fails halfway.
#ifndef TESTS_QT_TEST_DEVICES_H
#define TESTS_QT_TEST_DEVICES_H

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

// Sequential bytes, at most `slice` of them a read. With arriveOnWait, only
// the first `slice` bytes are there at first and each waitForReadyRead()
// brings the next slice, as with a socket; otherwise all are there, as in a
// pipe whose writer has finished. With staysOpen, the sender keeps the
// connection open after the last byte: reads then give 0 bytes, not the end,
// and each wait for more is counted (and gives up at once).
class SequentialBytes : public QIODevice {
public:
    SequentialBytes(QByteArray data, qint64 slice, bool arriveOnWait, bool staysOpen = false);
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool waitForReadyRead(int msecs) override;
    // The waits for more once every byte had arrived.
    int waitsAfterTheLastByte() const { return waitsAfterTheLastByte_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 slice_;
    qint64 arrived_;  // bytes the "sender" has delivered so far
    qint64 taken_ = 0;
    bool staysOpen_;
    int waitsAfterTheLastByte_ = 0;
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

// How the writer of a PipeReader behaves.
struct PipeWriting {
    qint64 pauseAfter = -1;  // stops for a moment once this many bytes are written
    // Keeps its end open after the last byte, as a program with more to do,
    // until the reader is done (PipeReader::ReaderDone) or 10 s have passed.
    bool holdsOpen = false;
    // The read end opened as a FILE*, as programs open their standard input
    // (else by its file descriptor).
    bool asStdio = false;
};

// The read end of an operating-system pipe as a QFile; a thread writes the
// bytes into the other end in small pieces, then closes it.
class PipeReader {
public:
    explicit PipeReader(const QByteArray& data, PipeWriting writing = {});
    ~PipeReader();  // waits for the writer
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    QFile& device() { return file_; }
    // Lets a writer that holds its end open close it. True when it had not
    // closed before: the reader had its picture without the end of the data.
    bool ReaderDone();

private:
    QFile file_;
    FILE* stdio_ = nullptr;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable readerDone_;
    bool done_ = false;
    bool writerClosedFirst_ = false;
};

#endif
