// A block of bytes from malloc that frees itself: the decoder's buffers, in
// code built without exceptions, where a failed allocation must be a result.
//
// A freed block of kKeptBlockMinimum to kKeptBlockLimit bytes is kept for
// the next block that needs at least half of it (two are kept at the most,
// for the whole process; the best fit is taken): a program that decodes
// picture after picture, as a thumbnailer does, then writes into memory that
// is already there instead of paying the page faults of a fresh allocation
// each time, which cost more than the decode of a large picture. Smaller
// blocks come from the heap's own memory, which is warm already.
#ifndef WIC_INPUT_BYTE_BLOCK_H
#define WIC_INPUT_BYTE_BLOCK_H

#include <cstddef>
#include <cstdint>

constexpr size_t kKeptBlockMinimum = size_t{256} << 10;
constexpr size_t kKeptBlockLimit = size_t{4} << 20;

class ByteBlock {
public:
    ByteBlock() = default;
    ~ByteBlock() { Release(); }
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;
    ByteBlock(ByteBlock&& other) noexcept;
    ByteBlock& operator=(ByteBlock&& other) noexcept;

    // Makes the block `size` bytes long, keeping the bytes it holds up to
    // the shorter length. False when there is not enough memory: the block
    // is then as it was.
    bool Resize(size_t size);
    // Gives the memory back (to be kept, or freed).
    void Release();

    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    size_t size() const { return size_; }

private:
    uint8_t* bytes_ = nullptr;  // after the header that holds the allocated length
    size_t size_ = 0;
};

// Frees the kept blocks: when the DLL is unloaded, and after each run of a
// test or fuzz input that must see every block freed.
void FreeKeptBlocks();

#endif
