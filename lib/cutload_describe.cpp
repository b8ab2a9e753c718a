// The one line about a broken record that the converter and the desktop
// loaders show; apart from the decode, so that a program that never prints
// one (the plug-in) carries no formatting code.
#include <cstdio>

#include "cutload.h"

namespace {
const char* BytesWord(size_t count) { return count == 1 ? "byte" : "bytes"; }
}  // namespace

extern "C" size_t cutload_describe_failure(const cutload_failure* failure, char* buffer, size_t capacity) {
    if (buffer == nullptr) capacity = 0;
    if (failure == nullptr || failure->reason == nullptr) {
        const int length = std::snprintf(buffer, capacity, "no failure");
        return length < 0 ? 0 : static_cast<size_t>(length);
    }
    char counts[96] = "";
    switch (failure->fault) {
        case CUTLOAD_FAULT_PAST_END:
            std::snprintf(counts, sizeof counts, " (needs %zu %s, %zu left)", failure->needed,
                          BytesWord(failure->needed), failure->available);
            break;
        case CUTLOAD_FAULT_MISSING_FLAGS:
        case CUTLOAD_FAULT_MISSING_LITERALS:
            std::snprintf(counts, sizeof counts, " (needs %zu %s, its length byte says %zu)",
                          failure->needed, BytesWord(failure->needed), failure->available);
            break;
        case CUTLOAD_FAULT_TOO_MANY_CHANGES: {
            // A row of a picture being written (always more than one byte
            // differs): there is no record in any data to point at.
            const int length =
                std::snprintf(buffer, capacity, "row %u: %s (%zu bytes differ, a record of this width holds %zu)",
                              static_cast<unsigned>(failure->row), failure->reason, failure->needed,
                              failure->available);
            return length < 0 ? 0 : static_cast<size_t>(length);
        }
        case CUTLOAD_FAULT_NONE:
        case CUTLOAD_FAULT_NO_LENGTH_BYTE:
        case CUTLOAD_FAULT_ZERO_LENGTH:
            break;
    }
    const int length = std::snprintf(buffer, capacity, "row %u: %s%s; the record starts at byte %zu",
                                     static_cast<unsigned>(failure->row), failure->reason, counts,
                                     failure->offset);
    return length < 0 ? 0 : static_cast<size_t>(length);
}

