/*
 * Hands out one block again and again, replacing it without copying when a larger size is asked
 * for; pointers to the old block are then invalid.
 */
#include "tools/cutconv/files/byte_buffer.h"

uint8_t* ByteBuffer::Reserve(size_t size) {
    if (size > capacity_) {
        bytes_.reset(new uint8_t[size]);  // default-initialised: no zero fill
        capacity_ = size;
    }
    return bytes_.get();
}
