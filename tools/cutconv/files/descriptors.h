// Writing to descriptors, and how a batch shares those it may keep open.
#ifndef TOOLS_CUTCONV_FILES_DESCRIPTORS_H
#define TOOLS_CUTCONV_FILES_DESCRIPTORS_H

#include <cstddef>
#include <cstdint>

// Writes all `size` bytes, again after short writes and interruptions;
// returns 0, or the errno of the failure (ENOSPC for a write of nothing).
int WriteAll(int descriptor, const uint8_t* bytes, size_t size);

// Every descriptor a batch may hold at once, within the limit on open
// files: the process's own (those open already and a margin for the
// standard streams, a folder being synced and the libraries), each worker's
// input and the output it writes, the background writeback's duplicates,
// and the written outputs waiting to be published, those of a publish under
// way included. The batch runs no more workers, queues no more writeback and
// keeps no more outputs waiting than it says.
struct DescriptorBudget {
    unsigned workers;    // at least 1
    size_t writeback;    // 0: no writeback
    size_t unpublished;  // at least 1
    size_t held;         // all of these and the process's own: the most open at once
};

// The budget for a batch that asks for `threads` workers (at least 1): the
// workers take at most half of what the process's own leave, the writeback
// a quarter of the rest, the unpublished outputs what remains (at most 8192,
// so that a large batch syncs a few times, the writeback at most 1024). With
// too few descriptors for even that, 1 worker and 1 output at a time.
DescriptorBudget PlanDescriptors(unsigned threads);

// Call before any thread starts, with the threads the batch asks for:
// raises the limit on open files to the hard limit and grows the descriptor
// table, once, to hold what the budget allows. (Grown while threads run,
// the kernel stalls them all for some 30 ms at each doubling.)
void PrepareDescriptorsForBatch(unsigned threads);

#endif
