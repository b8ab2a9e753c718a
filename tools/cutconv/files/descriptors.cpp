/*
 * Writes whole buffers to descriptors and sizes a batch by the limit on open files.
 * PrepareDescriptorsForBatch raises that limit first, so later calls of UnpublishedFileCapacity
 * see the higher value.
 */
#include "tools/cutconv/files/descriptors.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

int WriteAll(int descriptor, const uint8_t* bytes, size_t size) {
    size_t written = 0;
    while (written < size) {
        const ssize_t count = write(descriptor, bytes + written, size - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        // Without this a write that makes no progress would loop for ever.
        if (count == 0) return ENOSPC;
        written += static_cast<size_t>(count);
    }
    return 0;
}

size_t UnpublishedFileCapacity() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
    const rlim_t half = limit.rlim_cur / 2;
    // A limit of 1024 gives 512 - 64 = 448; 256 gives the minimum of 64; 65536 gives the maximum
    // of 4096.
    return half > 4096 + 64 ? 4096 : half > 128 ? static_cast<size_t>(half - 64) : 64;
}

void PrepareDescriptorsForBatch() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // dup2 to a high number makes the kernel grow the table to hold it.
    const int highest = static_cast<int>(2 * UnpublishedFileCapacity() + 64);
    // The limit is read again because raising it may have failed.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && static_cast<rlim_t>(highest) < limit.rlim_cur &&
        dup2(STDERR_FILENO, highest) == highest) {
        close(highest);
    }
}
