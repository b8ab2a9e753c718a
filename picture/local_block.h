// Owners of the movable local-memory blocks a decode hands to its host: a
// block is freed unless it was handed over, and a lock is undone when its
// owner goes, so every early return releases what was obtained.
#ifndef PICTURE_LOCAL_BLOCK_H
#define PICTURE_LOCAL_BLOCK_H

#include <cstdint>

#include "picture/kernel.h"

class OwnedBlock {
public:
    explicit OwnedBlock(SIZE_T bytes) : handle_(LocalAlloc(LMEM_MOVEABLE, bytes)) {}
    ~OwnedBlock() {
        if (handle_ != nullptr) LocalFree(handle_);
    }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;

    HLOCAL handle() const { return handle_; }
    // The block is the host's from now on.
    HLOCAL HandOver() {
        HLOCAL handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    HLOCAL handle_;
};

// The block's bytes while this lives; null when the lock failed.
class BlockLock {
public:
    explicit BlockLock(const OwnedBlock& block)
        : handle_(block.handle()), bytes_(static_cast<uint8_t*>(LocalLock(handle_))) {}
    ~BlockLock() {
        if (bytes_ != nullptr) LocalUnlock(handle_);
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

    uint8_t* bytes() const { return bytes_; }

private:
    HLOCAL handle_;
    uint8_t* bytes_;
};

#endif
