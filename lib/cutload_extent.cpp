// cutload_find_extent: where a picture's data ends, from its first bytes, for
// the readers that take a picture as it arrives. Only the records' length
// bytes are read, each at an offset checked against the bytes given. An
// object file of its own, so that a program that reads whole files (the
// plug-in) carries none of it.
#include <cstddef>
#include <cstdint>

#include "cut/cut_format.h"
#include "cutload.h"

using namespace cutload::core;

namespace {

// What a follow can have reached: the header read, then `records` length
// bytes, each record at least 1 and at most kCutMaxRecordLength bytes.
bool FollowIsPossible(const cutload_extent& extent, uint32_t height) {
    if (extent.next_record == 0) return extent.records == 0;
    if (extent.records > height) return false;
    const size_t least = kCutRecordsOffset + size_t{extent.records};
    const size_t most = kCutRecordsOffset + size_t{extent.records} * kCutMaxRecordLength;
    return extent.next_record >= least && extent.next_record <= most;
}

cutload_status Refuse(cutload_extent* extent, cutload_status status) {
    extent->end = extent->needed = extent->room = 0;
    return status;
}

}  // namespace

extern "C" cutload_status cutload_find_extent(const void* data, size_t size, cutload_extent* extent) {
    if (extent == nullptr) return CUTLOAD_INVALID_ARGUMENT;
    if (data == nullptr && size != 0) return Refuse(extent, CUTLOAD_INVALID_ARGUMENT);
    if (size < kCutMinimumDataSize) {
        if (extent->next_record != 0 || extent->records != 0) return Refuse(extent, CUTLOAD_INVALID_ARGUMENT);
        // The header is not all here: it says nothing yet. The first 64
        // bytes always belong, and no picture takes more than the longest.
        extent->end = 0;
        extent->needed = kCutMinimumDataSize - size;
        extent->room = kCutMaxDataSize - size;
        return CUTLOAD_OK;
    }
    cutload_info info;
    const cutload_status header = cutload_read_info(data, size, &info);
    if (header != CUTLOAD_OK) return Refuse(extent, header);
    if (!FollowIsPossible(*extent, info.height)) return Refuse(extent, CUTLOAD_INVALID_ARGUMENT);

    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t next = extent->next_record == 0 ? kCutRecordsOffset : extent->next_record;
    uint32_t records = extent->records;
    while (records < info.height && next < size) {
        const uint8_t length = bytes[next];
        if (length == 0) {
            extent->next_record = next;
            extent->records = records;
            return Refuse(extent, CUTLOAD_BROKEN);
        }
        next += length;
        ++records;
    }
    extent->next_record = next;
    extent->records = records;

    if (records == info.height && next <= size) {
        extent->end = next < kCutMinimumDataSize ? kCutMinimumDataSize : next;
        extent->needed = extent->room = 0;
        return CUTLOAD_OK;
    }
    // Every record still to come takes one byte at the least and
    // kCutMaxRecordLength at the most; `next` is at or past the end of the
    // bytes given, and so past the first 64.
    const uint32_t toCome = info.height - records;
    extent->end = 0;
    extent->needed = next + toCome - size;
    extent->room = next + size_t{toCome} * kCutMaxRecordLength - size;
    return CUTLOAD_OK;
}
