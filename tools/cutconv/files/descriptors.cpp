#include "tools/cutconv/files/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr size_t kProcessMargin = 32;        // standard streams, a folder being synced, the libraries' own
constexpr size_t kPerWorker = 2;             // its input, and the output it writes
constexpr size_t kMostUnpublished = 8192;
constexpr size_t kMostWriteback = 1024;      // a disk this far behind gains nothing from more
constexpr size_t kSmallestLimitSeen = 1024;  // assumed when the limit cannot be read

size_t OpenFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kSmallestLimitSeen;
    return limit.rlim_cur > (1u << 30) ? size_t(1) << 30 : static_cast<size_t>(limit.rlim_cur);
}

// The descriptors open now (those inherited among them).
size_t OpenDescriptors(size_t limit) {
    if (DIR* folder = opendir("/proc/self/fd")) {
        size_t count = 0;
        while (const dirent* entry = readdir(folder)) count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(folder);
        return count > 0 ? count - 1 : 0;  // less the folder's own
    }
    size_t count = 0;
    for (int descriptor = 0; static_cast<size_t>(descriptor) < std::min<size_t>(limit, 65536); ++descriptor)
        count += fcntl(descriptor, F_GETFD) != -1 ? 1 : 0;
    return count;
}

}  // namespace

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

DescriptorBudget PlanDescriptors(unsigned threads) {
    const size_t limit = OpenFileLimit();
    const size_t own = OpenDescriptors(limit) + kProcessMargin;
    const size_t shared = limit > own ? limit - own : 0;
    DescriptorBudget budget;
    budget.workers = static_cast<unsigned>(
        std::max<size_t>(1, std::min<size_t>(std::max(threads, 1u), shared / 2 / kPerWorker)));
    const size_t left = shared > budget.workers * kPerWorker ? shared - budget.workers * kPerWorker : 0;
    budget.writeback = std::min(kMostWriteback, left / 4);
    budget.unpublished = std::max<size_t>(1, std::min(kMostUnpublished, left - budget.writeback));
    budget.held = own + budget.workers * kPerWorker + budget.writeback + budget.unpublished;
    return budget;
}

void PrepareDescriptorsForBatch(unsigned threads) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // dup2 to a high number makes the kernel grow the table to hold it.
    const DescriptorBudget budget = PlanDescriptors(threads);
    const int highest = static_cast<int>(std::min<size_t>(budget.held, 1u << 30));
    if (static_cast<size_t>(highest) < OpenFileLimit() && dup2(STDERR_FILENO, highest) == highest) close(highest);
}
