/*
 * Turns the outcomes of loading and copying into HRESULTs. Statuses and copy faults are looked up
 * in tables by linear search, while load faults go through a switch that hands a refusal on to the
 * status table. A value that matches nothing becomes E_UNEXPECTED, so a new enumerator without an
 * entry is reported as a failure, not as success.
 */
#include "server/wic_results.h"

#include <wincodec.h>

namespace {

// What each refusal of the library means to a WIC client.
struct StatusResult {
    cutload_status status;
    HRESULT result;
};
constexpr StatusResult kStatusResults[] = {
    {CUTLOAD_OK, S_OK},
    {CUTLOAD_TOO_SHORT, WINCODEC_ERR_BADHEADER},
    {CUTLOAD_NOT_CUT, WINCODEC_ERR_BADHEADER},
    {CUTLOAD_TOO_WIDE, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
    // No pixels: a size WIC cannot hold, like a width over 2048.
    {CUTLOAD_EMPTY, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
    {CUTLOAD_BROKEN, WINCODEC_ERR_BADIMAGE},
    {CUTLOAD_INVALID_ARGUMENT, E_INVALIDARG},
};

struct CopyResult {
    CopyFault fault;
    HRESULT result;
};
constexpr CopyResult kCopyResults[] = {
    {CopyFault::kNone, S_OK},
    {CopyFault::kNoBuffer, E_INVALIDARG},
    {CopyFault::kOutside, E_INVALIDARG},
    {CopyFault::kShortStride, E_INVALIDARG},
    {CopyFault::kShortBuffer, WINCODEC_ERR_INSUFFICIENTBUFFER},
};

}  // namespace

HRESULT ResultOfStatus(cutload_status status) {
    for (const StatusResult& entry : kStatusResults) {
        if (entry.status == status) return entry.result;
    }
    return E_UNEXPECTED;
}

HRESULT ResultOfLoad(const LoadResult& load) {
    switch (load.fault) {
        case LoadFault::kNone: return S_OK;
        case LoadFault::kRefused: return ResultOfStatus(load.status);
        // For a stream source this is the failed HRESULT that ReadStream returned as an int32_t,
        // so the client gets the stream's own error.
        case LoadFault::kSourceFailed: return static_cast<HRESULT>(load.sourceCode);
        case LoadFault::kOutOfMemory: return E_OUTOFMEMORY;
    }
    return E_UNEXPECTED;
}

HRESULT ResultOfCopy(CopyFault fault) {
    for (const CopyResult& entry : kCopyResults) {
        if (entry.fault == fault) return entry.result;
    }
    return E_UNEXPECTED;
}
