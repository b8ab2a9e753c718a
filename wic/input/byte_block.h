// A block of bytes from malloc that frees itself: the decoder's buffers, in
// code built without exceptions, where a failed allocation must be a result.
#ifndef WIC_INPUT_BYTE_BLOCK_H
#define WIC_INPUT_BYTE_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

class ByteBlock {
public:
    ByteBlock() = default;
    ~ByteBlock() { std::free(bytes_); }
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;
    ByteBlock(ByteBlock&& other) noexcept : bytes_(other.bytes_), capacity_(other.capacity_) {
        other.bytes_ = nullptr;
        other.capacity_ = 0;
    }
    ByteBlock& operator=(ByteBlock&& other) noexcept {
        if (this != &other) {
            std::free(bytes_);
            bytes_ = other.bytes_;
            capacity_ = other.capacity_;
            other.bytes_ = nullptr;
            other.capacity_ = 0;
        }
        return *this;
    }

    // Makes the block `capacity` bytes long, keeping the bytes it holds up to
    // the shorter length. False when there is not enough memory: the block
    // is then as it was.
    bool Resize(size_t capacity) {
        if (capacity == capacity_) return true;
        if (capacity == 0) {
            Release();
            return true;
        }
        void* moved = std::realloc(bytes_, capacity);
        if (moved == nullptr) return false;
        bytes_ = static_cast<uint8_t*>(moved);
        capacity_ = capacity;
        return true;
    }

    void Release() {
        std::free(bytes_);
        bytes_ = nullptr;
        capacity_ = 0;
    }

    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    size_t capacity() const { return capacity_; }

private:
    uint8_t* bytes_ = nullptr;
    size_t capacity_ = 0;
};

#endif
