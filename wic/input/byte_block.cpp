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

uint8_t* Allocate(size_t size) {
    for (std::atomic<uint8_t*>& slot : gKept) {
        uint8_t* kept = slot.exchange(nullptr);
        if (kept == nullptr) continue;
        if (AllocatedOf(kept) >= size) return kept;
        std::free(kept - kHeader);
    }
    if (size > SIZE_MAX - kHeader) return nullptr;
    uint8_t* memory = static_cast<uint8_t*>(std::malloc(size + kHeader));
    if (memory == nullptr) return nullptr;
    *reinterpret_cast<size_t*>(memory) = size;
    return memory + kHeader;
}

void Free(uint8_t* bytes) {
    if (bytes == nullptr) return;
    if (AllocatedOf(bytes) <= kKeptBlockLimit) {
        for (std::atomic<uint8_t*>& slot : gKept) {
            uint8_t* empty = nullptr;
            if (slot.compare_exchange_strong(empty, bytes)) return;
        }
    }
    std::free(bytes - kHeader);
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
