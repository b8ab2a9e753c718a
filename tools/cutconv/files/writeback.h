// Starts the disk writing of finished outputs on a thread of its own, so
// that a later sync of many files finds most of them written while the
// converting threads never wait for the disk (starting writeback blocks
// when the disk's queue is full). A hint only: the sync makes the outputs
// durable whatever it did, and reports the errors.
#ifndef TOOLS_CUTCONV_FILES_WRITEBACK_H
#define TOOLS_CUTCONV_FILES_WRITEBACK_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

class BackgroundWriteback {
public:
    // Holds at most `mostHeld` duplicate descriptors at once, the one being
    // written included; 0 starts no writeback.
    explicit BackgroundWriteback(size_t mostHeld);
    ~BackgroundWriteback();  // stops; what is still queued is left to the sync
    BackgroundWriteback(const BackgroundWriteback&) = delete;
    BackgroundWriteback& operator=(const BackgroundWriteback&) = delete;

    // Queues the file (a duplicate of its descriptor, closed when done);
    // nothing when as many are held as allowed.
    void Start(int descriptor);

private:
    void Run();

    const size_t mostHeld_;
    std::mutex lock_;
    std::condition_variable queued_;
    std::deque<int> queue_;
    size_t held_ = 0;  // the queue and the one being written
    bool stopping_ = false;
    std::thread thread_;
};

#endif
