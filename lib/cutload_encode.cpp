// cutload_encode over the core's writer: the caller's sizes and buffers
// checked here, once, before a byte is written. An object file of its own,
// so that a program that only reads (the plug-in) carries no encoder.
#include <cstring>

#include "cut/cut_encode.h"
#include "cut/cut_format.h"
#include "cutload.h"
#include "lib/row_step.h"

using namespace cutload::core;
using cutload::lib::RowStepFits;

namespace {

// Shared by the bound and the encode, so both refuse the same sizes. The limits come first: a
// width over the maximum with height 0 is too wide, not empty.
cutload_status RefusedSize(uint32_t width, uint32_t height) {
    if (width > kCutMaxWidth) return CUTLOAD_TOO_WIDE;
    if (height > kCutMaxHeight) return CUTLOAD_TOO_TALL;
    if (width == 0 || height == 0) return CUTLOAD_EMPTY;
    return CUTLOAD_OK;
}

}  // namespace

extern "C" {

// 0 stands for a refused size; cutload_encode returns the reason for the same width and height.
size_t cutload_encode_bound(uint32_t width, uint32_t height) {
    if (RefusedSize(width, height) != CUTLOAD_OK) return 0;
    return CutEncodedSizeBound(width, height);
}

cutload_status cutload_encode(uint32_t width, uint32_t height, const void* first_row, ptrdiff_t row_step,
                              void* out, size_t capacity, size_t* size, cutload_failure* failure) {
    if (failure != nullptr) std::memset(failure, 0, sizeof *failure);
    if (size == nullptr) return CUTLOAD_INVALID_ARGUMENT;
    *size = 0;
    // Settled before the pointers and the room are looked at, so CutRowBytes and
    // CutEncodedSizeBound below are given accepted sizes only, and a picture of width 0 with null
    // rows is reported as empty.
    const cutload_status refused = RefusedSize(width, height);
    if (refused != CUTLOAD_OK) return refused;
    if (first_row == nullptr || out == nullptr) return CUTLOAD_INVALID_ARGUMENT;
    if (!RowStepFits(row_step, CutRowBytes(width), height)) return CUTLOAD_INVALID_ARGUMENT;
    // The writer is not told the capacity, so the room for the worst case must be there
    // beforehand, even if this picture would come out smaller.
    if (capacity < CutEncodedSizeBound(width, height)) return CUTLOAD_INVALID_ARGUMENT;

    const CutEncodeResult result = EncodeCutPicture(width, height, static_cast<const uint8_t*>(first_row),
                                                    row_step, static_cast<uint8_t*>(out));
    if (result.fault == CutEncodeFault::kNone) {
        *size = result.size;
        return CUTLOAD_OK;
    }
    // *size is still 0 here, so whatever the writer left in out does not count as a picture.
    if (failure != nullptr) {
        failure->row = result.row;
        failure->offset = result.recordOffset;
        failure->reason = "the row differs from the one above in more bytes than one record holds";
        failure->fault = CUTLOAD_FAULT_TOO_MANY_CHANGES;
        // Both are counts of bytes: how many differ in the row, and how many one record of this
        // width can hold.
        failure->needed = result.literalsNeeded;
        failure->available = result.literalsAllowed;
    }
    return CUTLOAD_RECORD_TOO_LONG;
}

}  // extern "C"
