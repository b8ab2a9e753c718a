/*
 * Serves bytes either straight from the caller's memory or through a 64 KiB buffer filled from a
 * descriptor. Both use the same window: start_ <= next_ <= end_, with next_ the first unread byte.
 * Fill tops the window up, Read and ReadUpTo drain it, and ReadDescriptor is the one place that
 * calls read(). Position stays right only if consumed_ is raised whenever bytes leave the front of
 * the window or bypass it.
 */
#include "tools/cutconv/files/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// buffer_ stays null here, which is how the other methods recognise memory: Fill has nothing to
// add, and descriptor_ at -1 makes ReadDescriptor return 0 like an end of input.
InputStream::InputStream(const uint8_t* data, size_t size) : start_(data), next_(data), end_(data + size) {}

InputStream::InputStream(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {
    buffer_ = new uint8_t[kBufferSize];
    start_ = next_ = end_ = buffer_;
    identity_ = IdentityOfDescriptor(descriptor);
    struct stat status;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) regularSize_ = status.st_size;
}

InputStream::~InputStream() {
    if (owned_ && descriptor_ >= 0) close(descriptor_);
    delete[] buffer_;
}

ConvertResult InputStream::Open(const std::string& path, std::unique_ptr<InputStream>* stream) {
    if (path == "-") {
        stream->reset(new InputStream(STDIN_FILENO, false));
        return ConvertResult();
    }
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return Fault(ConvertFault::kCannotRead, std::strerror(errno));
    stream->reset(new InputStream(descriptor, true));
    return ConvertResult();
}

size_t InputStream::ReadDescriptor(uint8_t* to, size_t count) {
    // An error sticks: once error_ is set, later reads return 0 as at the end of the input, and
    // only Failed() tells the two apart.
    if (descriptor_ < 0 || error_ != 0) return 0;
    for (;;) {
        const ssize_t got = read(descriptor_, to, count);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno == EINTR) continue;
        error_ = errno;
        return 0;
    }
}

size_t InputStream::Fill(size_t count) {
    // A larger request is cut to the buffer's size, which is all the loop below could ever gather.
    count = std::min(count, kBufferSize);
    if (Available() >= count || buffer_ == nullptr) return Available();
    // Move what is left to the front, then read behind it.
    const size_t left = Available();
    // Counted before start_ is reset, or Position would fall back. With 100 bytes consumed and 20
    // left, consumed_ grows by 100 and the 20 move to the front, by memmove because the ranges may
    // overlap.
    consumed_ += static_cast<uint64_t>(next_ - start_);
    std::memmove(buffer_, next_, left);
    start_ = next_ = buffer_;
    end_ = buffer_ + left;
    while (Available() < count) {
        const size_t got = ReadDescriptor(buffer_ + Available(), kBufferSize - Available());
        if (got == 0) break;
        end_ += got;
    }
    return Available();
}

size_t InputStream::Read(void* to, size_t count) {
    uint8_t* out = static_cast<uint8_t*>(to);
    size_t done = std::min(count, Available());
    if (done != 0) std::memcpy(out, next_, done);
    next_ += done;
    // Large reads go straight from the descriptor to their destination.
    while (done < count) {
        if (count - done >= kBufferSize) {
            const size_t got = ReadDescriptor(out + done, count - done);
            if (got == 0) break;
            // The window is drained by now, so next_ - start_ stays as it is and consumed_ alone
            // must count these bytes.
            consumed_ += got;
            done += got;
            continue;
        }
        if (Fill(count - done) == 0) break;
        const size_t part = std::min(count - done, Available());
        std::memcpy(out + done, next_, part);
        next_ += part;
        done += part;
    }
    return done;
}

size_t InputStream::ReadUpTo(size_t limit, ByteBuffer* bytes) {
    const uint64_t already = Position();
    if (already > limit) return 0;
    const size_t wanted = limit - static_cast<size_t>(already);
    // A regular file says how much there is; anything else grows as it comes.
    if (regularSize_ >= 0 || buffer_ == nullptr) {
        const uint64_t left = buffer_ == nullptr ? Available()
                                                 : static_cast<uint64_t>(regularSize_) > already
                                                       ? static_cast<uint64_t>(regularSize_) - already
                                                       : 0;
        // One more byte than the file claims, so a file that grew is read as far as the limit allows.
        const size_t guess = static_cast<size_t>(std::min<uint64_t>(left + 1, wanted));
        uint8_t* to = bytes->Reserve(guess);
        return Read(to, guess);
    }
    size_t capacity = std::min<size_t>(wanted, kBufferSize);
    uint8_t* to = bytes->Reserve(capacity);
    size_t got = 0;
    for (;;) {
        got += Read(to + got, capacity - got);
        // A short read means the end or an error, and a full buffer at the limit is complete. From
        // position 0 with a limit of 200000, the capacity goes 65536, 131072, 200000.
        if (got < capacity || capacity == wanted) return got;
        ByteBuffer grown;
        const size_t larger = std::min(wanted, capacity * 2);
        uint8_t* moved = grown.Reserve(larger);
        std::memcpy(moved, to, got);
        *bytes = std::move(grown);
        to = bytes->data();
        capacity = larger;
    }
}
