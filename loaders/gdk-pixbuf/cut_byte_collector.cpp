#include "loaders/gdk-pixbuf/cut_byte_collector.h"

#include <algorithm>

CutByteCollector::State CutByteCollector::Add(const uint8_t* bytes, size_t count) {
    while (count != 0 && state_ == State::kCollecting) {
        const size_t take = std::min(count, limit_ - data_.size());
        if (take == 0) break;  // cannot happen: at the limit every record is here
        data_.insert(data_.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (!hasHeader_) {
            if (data_.size() < CUTLOAD_MIN_DATA_SIZE) break;
            ReadHeader();
            if (state_ != State::kCollecting) break;
        }
        FollowRecords();
    }
    return state_;
}

void CutByteCollector::ReadHeader() {
    headerStatus_ = cutload_read_info(data_.data(), data_.size(), &info_);
    if (headerStatus_ != CUTLOAD_OK) {
        state_ = State::kRefused;
        return;
    }
    hasHeader_ = true;
    // Every record is at most CUTLOAD_MAX_RECORD_SIZE bytes: nothing past this can belong to the picture.
    limit_ = std::max<size_t>(CUTLOAD_MIN_DATA_SIZE,
                              CUTLOAD_RECORDS_OFFSET + size_t{info_.height} * CUTLOAD_MAX_RECORD_SIZE);
    nextRecord_ = CUTLOAD_RECORDS_OFFSET;
}

void CutByteCollector::FollowRecords() {
    while (recordsFound_ < info_.height && nextRecord_ < data_.size()) {
        const uint8_t length = data_[nextRecord_];
        if (length == 0) {
            state_ = State::kBroken;
            return;
        }
        nextRecord_ += length;
        ++recordsFound_;
    }
    if (recordsFound_ == info_.height && nextRecord_ <= data_.size()) {
        // Bytes after the last record are not part of the picture; the first
        // 64 always are, whatever the records' length.
        data_.resize(std::max<size_t>(CUTLOAD_MIN_DATA_SIZE, nextRecord_));
        state_ = State::kComplete;
    }
}

void CutByteCollector::Release() {
    std::vector<uint8_t>().swap(data_);
}
