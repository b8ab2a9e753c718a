#include "input/byte_block.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Each allocation starts with its length, in a header that keeps the bytes
// after it aligned as malloc aligns.
constexpr size_t kHeader = 16;
static_assert(kHeader >= sizeof(size_t), "the header holds the length");

std::atomic<uint8_t*> gKept[2] = {};

size_t& AllocatedOf(uint8_t* bytes) { return *reinterpret_cast<size_t*>(bytes - kHeader); }

// Puts a kept block back into a slot, or frees it when both are taken.
void Keep(uint8_t* bytes) {
    for (std::atomic<uint8_t*>& slot : gKept) {
        uint8_t* empty = nullptr;
        if (slot.compare_exchange_strong(empty, bytes)) return;
    }
    std::free(bytes - kHeader);
}

bool Fits(uint8_t* kept, size_t size) {
    // A decoder holds no more than twice what its picture needs.
    return AllocatedOf(kept) >= size && AllocatedOf(kept) / 2 <= size;
}

uint8_t* Allocate(size_t size) {
    // The kept block that fits best; the other goes back.
    uint8_t* taken[2];
    uint8_t* best = nullptr;
    for (size_t i = 0; i < 2; ++i) {
        taken[i] = gKept[i].exchange(nullptr);
        if (taken[i] != nullptr && Fits(taken[i], size) &&
            (best == nullptr || AllocatedOf(taken[i]) < AllocatedOf(best)))
            best = taken[i];
    }
    for (uint8_t* kept : taken) {
        if (kept != nullptr && kept != best) Keep(kept);
    }
    if (best != nullptr) return best;
    if (size > SIZE_MAX - kHeader) return nullptr;
    uint8_t* memory = static_cast<uint8_t*>(std::malloc(size + kHeader));
    if (memory == nullptr) return nullptr;
    *reinterpret_cast<size_t*>(memory) = size;
    return memory + kHeader;
}

void Free(uint8_t* bytes) {
    if (bytes == nullptr) return;
    const size_t allocated = AllocatedOf(bytes);
    if (allocated >= kKeptBlockMinimum && allocated <= kKeptBlockLimit) {
        Keep(bytes);
    } else {
        std::free(bytes - kHeader);
    }
}

}  // namespace

ByteBlock::ByteBlock(ByteBlock&& other) noexcept : bytes_(other.bytes_), size_(other.size_) {
    other.bytes_ = nullptr;
    other.size_ = 0;
}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
    if (this != &other) {
        Release();
        bytes_ = other.bytes_;
        size_ = other.size_;
        other.bytes_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

bool ByteBlock::Resize(size_t size) {
    if (size == 0) {
        Release();
        return true;
    }
    if (bytes_ != nullptr && AllocatedOf(bytes_) >= size) {
        size_ = size;
        return true;
    }
    uint8_t* moved = Allocate(size);
    if (moved == nullptr) return false;
    if (size_ != 0) std::memcpy(moved, bytes_, size_);
    Free(bytes_);
    bytes_ = moved;
    size_ = size;
    return true;
}

void ByteBlock::Release() {
    Free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

void FreeKeptBlocks() {
    for (std::atomic<uint8_t*>& slot : gKept) {
        uint8_t* kept = slot.exchange(nullptr);
        if (kept != nullptr) std::free(kept - kHeader);
    }
}
