// Bytes that grow when asked for more and are never zero-filled: a worker
// keeps one per purpose and reuses it from picture to picture.
#ifndef TOOLS_CUTCONV_FILES_BYTE_BUFFER_H
#define TOOLS_CUTCONV_FILES_BYTE_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <memory>

class ByteBuffer {
public:
    // At least `size` bytes; what they hold is undefined after a growth.
    uint8_t* Reserve(size_t size);
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t capacity() const { return capacity_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t capacity_ = 0;
};

#endif
