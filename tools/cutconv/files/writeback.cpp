/*
 * Start queues a duplicate of the caller's descriptor, and one thread takes the duplicates in
 * order, starts their writeback and closes them.
 */
#include "tools/cutconv/files/writeback.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

BackgroundWriteback::BackgroundWriteback(size_t mostHeld) : mostHeld_(mostHeld) {
    if (mostHeld_ == 0) return;
    try {
        thread_ = std::thread(&BackgroundWriteback::Run, this);
    } catch (const std::system_error&) {
        // No thread to be had: no writeback is started, and the sync does it all.
    }
}

BackgroundWriteback::~BackgroundWriteback() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock, or Run could test the flag, miss the notify and sleep forever.
        stopping_ = true;
    }
    queued_.notify_one();
    if (thread_.joinable()) thread_.join();
    for (int descriptor : queue_) close(descriptor);
}

void BackgroundWriteback::Start(int descriptor) {
    std::lock_guard<std::mutex> hold(lock_);
    // With mostHeld_ 2, one file being written and one queued make a third return here.
    if (!thread_.joinable() || held_ >= mostHeld_) return;
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    queue_.push_back(copy);
    ++held_;
    queued_.notify_one();
}

void BackgroundWriteback::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        queued_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const int descriptor = queue_.front();
        queue_.pop_front();
        // Unlocked while the disk may block, so Start does not wait for it; held_ counts this
        // descriptor until it is closed.
        hold.unlock();
        sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
        close(descriptor);
        hold.lock();
        --held_;
    }
}
