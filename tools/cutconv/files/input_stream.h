// The bytes of an input, read as they are needed: from a file, from standard
// input, or from memory (the tests and the fuzz targets). Nothing reads a
// whole file that it does not need: a reader asks for the bytes it uses.
#ifndef TOOLS_CUTCONV_FILES_INPUT_STREAM_H
#define TOOLS_CUTCONV_FILES_INPUT_STREAM_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/byte_buffer.h"
#include "tools/cutconv/files/file_identity.h"

class InputStream {
public:
    // Bytes from memory; the stream does not own them.
    InputStream(const uint8_t* data, size_t size);
    // Reads from an open descriptor, which the stream closes when `owned`.
    InputStream(int descriptor, bool owned);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // Opens `path`, or standard input for "-"; kCannotRead when it cannot.
    static ConvertResult Open(const std::string& path, std::unique_ptr<InputStream>* stream);

    // Makes at least `count` bytes (at most the buffer's size) available to
    // Peek without consuming them; fewer only at the end of the input.
    // Returns how many are available.
    size_t Fill(size_t count);
    const uint8_t* Peek() const { return next_; }
    size_t Available() const { return static_cast<size_t>(end_ - next_); }

    // Consumes `count` bytes of those available.
    void Skip(size_t count) { next_ += count < Available() ? count : Available(); }
    // Copies up to `count` bytes out; fewer only at the end of the input (or
    // on a read error, which Failed() then reports).
    size_t Read(void* to, size_t count);
    // Reads up to `limit` bytes in all (counting from the start of the
    // input, whatever was peeked) into `bytes`; returns how many.
    size_t ReadUpTo(size_t limit, ByteBuffer* bytes);

    // True for memory and regular files, whose length is known; false for
    // pipes, terminals and devices, which may never end.
    bool HasKnownLength() const { return regularSize_ >= 0 || buffer_ == nullptr; }

    // The read error met, or 0.
    int Failed() const { return error_; }
    // The file's identity, when it comes from a descriptor.
    FileIdentity Identity() const { return identity_; }
    // Bytes consumed so far.
    uint64_t Position() const { return consumed_ + static_cast<uint64_t>(next_ - start_); }

    static constexpr size_t kBufferSize = 64 * 1024;

private:
    size_t ReadDescriptor(uint8_t* to, size_t count);

    int descriptor_ = -1;
    bool owned_ = false;
    int error_ = 0;
    FileIdentity identity_;
    off_t regularSize_ = -1;     // the size of a regular file, else -1
    uint8_t* buffer_ = nullptr;  // kBufferSize bytes, for a descriptor
    const uint8_t* start_ = nullptr;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint64_t consumed_ = 0;      // bytes before start_
};

#endif
