/*
 * Gathers a picture's bytes until its last row record is there. Add copies no more than room()
 * allows, then Follow lets cutload_find_extent go on from where extent_ stopped. The status it
 * returns can end kCollecting, after which nothing more is taken.
 */
#include "loaders/gdk-pixbuf/cut_byte_collector.h"

#include <algorithm>

CutByteCollector::State CutByteCollector::Add(const uint8_t* bytes, size_t count) {
    while (count != 0 && state_ == State::kCollecting) {
        const size_t take = std::min(count, room());
        if (take == 0) break;  // cannot happen: while collecting, at least one more byte belongs
        data_.insert(data_.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        Follow();
    }
    return state_;
}

size_t CutByteCollector::room() const {
    if (state_ != State::kCollecting) return 0;
    // Stops the first piece at the header, so a refused one costs 64 bytes at most: with 10 held,
    // 54 more are taken.
    if (data_.size() < CUTLOAD_MIN_DATA_SIZE) return CUTLOAD_MIN_DATA_SIZE - data_.size();
    return extent_.room;
}

void CutByteCollector::Follow() {
    const cutload_status status = cutload_find_extent(data_.data(), data_.size(), &extent_);
    // CUTLOAD_BROKEN counts too: the header was accepted and only a record is bad.
    if (!hasHeader_ && data_.size() >= CUTLOAD_MIN_DATA_SIZE && (status == CUTLOAD_OK || status == CUTLOAD_BROKEN)) {
        hasHeader_ = true;
        cutload_read_info(data_.data(), data_.size(), &info_);
    }
    switch (status) {
        case CUTLOAD_OK:
            if (extent_.end != 0) {
                data_.resize(extent_.end);  // bytes after the last record are not part of the picture
                state_ = State::kComplete;
            }
            break;
        case CUTLOAD_BROKEN: state_ = State::kBroken; break;
        default:
            headerStatus_ = status;  // what the header refuses the picture for
            state_ = State::kRefused;
            break;
    }
}

void CutByteCollector::Release() {
    std::vector<uint8_t>().swap(data_);
}
