// The bytes of one CUT picture as a host hands them over, in pieces of any
// size down to one byte: kept until the header and every row record are
// there, so that the picture is decoded once, from whole data. A record's
// length byte says where the next one starts, so the end of the picture is
// known without a decode; bytes after it are never kept, nor more than the
// header's height can need.
#ifndef LOADERS_GDK_PIXBUF_CUT_BYTE_COLLECTOR_H
#define LOADERS_GDK_PIXBUF_CUT_BYTE_COLLECTOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cutload.h"

class CutByteCollector {
public:
    enum class State {
        kCollecting,  // more bytes are needed
        kComplete,    // the header and all row records are here
        kRefused,     // the header refuses the picture: headerStatus() says why
        kBroken,      // a record's length byte is 0: no later byte can mend it
    };

    // Takes the next `count` bytes (may throw std::bad_alloc). Once the state
    // is no longer kCollecting, more bytes are ignored.
    State Add(const uint8_t* bytes, size_t count);

    State state() const { return state_; }
    // True once 64 bytes are here and their header was accepted.
    bool hasHeader() const { return hasHeader_; }
    const cutload_info& info() const { return info_; }
    // CUTLOAD_OK with a header; what cutload_read_info said when refused.
    cutload_status headerStatus() const { return headerStatus_; }

    // The most bytes that can still belong to the picture: the rest of the
    // first 64 before the header is known, then what the header's height
    // allows; 0 once the state is no longer kCollecting.
    size_t room() const { return state_ == State::kCollecting ? limit_ - data_.size() : 0; }

    // The bytes kept: on kComplete exactly what the decode needs (at least 64).
    const uint8_t* data() const { return data_.data(); }
    size_t size() const { return data_.size(); }
    // Frees the bytes once they are decoded or no longer wanted.
    void Release();

private:
    void ReadHeader();
    void FollowRecords();

    std::vector<uint8_t> data_;
    State state_ = State::kCollecting;
    bool hasHeader_ = false;
    cutload_status headerStatus_ = CUTLOAD_OK;
    cutload_info info_ = {0, 0, 0};
    size_t limit_ = CUTLOAD_MIN_DATA_SIZE;  // the most bytes worth keeping
    size_t nextRecord_ = 0;                 // where the next record's length byte is
    uint32_t recordsFound_ = 0;             // records whose length byte has been read
};

#endif
