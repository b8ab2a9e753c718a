/*
 * Maps a numeric result code to a string literal, which the caller must not free.
 */
#include "cut/result_code.h"

const char* ResultCodeMeaning(int32_t code) {
    switch (code) {
        case kResultSuccess: return "success";
        case kResultNotImplemented: return "function not implemented";
        case kResultNotCutPicture: return "not a CUT picture";
        case kResultBrokenData: return "broken data";
        case kResultOutOfMemory: return "out of memory";
        case kResultMemoryError: return "memory error (the file cannot be viewed)";
        case kResultFileReadError: return "file read error";
        case kResultInternalError: return "internal error (fewer than 64 bytes of data)";
    }
    // Reached by values outside the enum, such as 1 or 7, since code is a plain int32_t.
    return "unknown result code";
}
