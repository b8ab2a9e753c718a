// Writing to descriptors, and how many a process may keep open.
#ifndef TOOLS_CUTCONV_FILES_DESCRIPTORS_H
#define TOOLS_CUTCONV_FILES_DESCRIPTORS_H

#include <cstddef>
#include <cstdint>

// Writes all `size` bytes, again after short writes and interruptions;
// returns 0, or the errno of the failure (ENOSPC for a write of nothing).
int WriteAll(int descriptor, const uint8_t* bytes, size_t size);

// How many unpublished outputs a batch may hold open at once: half the
// descriptors the process may have, at most 4096, so that a large batch
// syncs a few times and leaves room for the inputs and the threads' own.
size_t UnpublishedFileCapacity();

// Call before any thread starts: raises the limit on open files to the hard
// limit and grows the descriptor table, once, to hold the unpublished files
// a batch keeps. (Grown while threads run, the kernel stalls them all for
// some 30 ms at each doubling.)
void PrepareDescriptorsForBatch();

#endif
