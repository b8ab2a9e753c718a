// Test controls of the kernel stand-in: fault injection and resource counts.
#ifndef STANDIN_STANDIN_CONTROL_H
#define STANDIN_STANDIN_CONTROL_H

#include <cstdint>
#include <vector>

#include "standin/kernel_standin.h"

enum class StandinService {
    kLocalAlloc,
    kCreateFile,
    kCreateFileMapping,
    kMapViewOfFile,
    kReadFile,
    kLocalLock,
    kSetFilePointer,
    kGetFileSize,
};

// Makes the nth call of `service` from now on, on this thread, fail (1 = the next call).
void StandinFailCall(StandinService service, int nth);
// Cancels every planned failure on this thread.
void StandinClearFailures();

// Resources alive right now, over all threads.
struct StandinLive {
    long blocks;        // allocated local-memory blocks
    long lockedBlocks;  // blocks with a lock count above zero
    long files;         // open file handles
    long mappings;      // open file mappings
    long views;         // mapped views
};
StandinLive StandinLiveResources();

// The size of the largest view mapped, and of the largest ReadFile asked
// for, since the last call of StandinForgetLargestView, over all threads.
uint64_t StandinLargestView();
uint64_t StandinLargestRead();
void StandinForgetLargestView();

// A copy of a local-memory block's bytes (empty for a block of 0 bytes),
// taken under a lock of its own that is released again.
std::vector<uint8_t> StandinBlockBytes(HLOCAL block);

#endif
