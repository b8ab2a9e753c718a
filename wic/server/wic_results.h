// The HRESULTs the decoder answers with: libcutload's statuses and the
// input layer's faults, each mapped in one place.
#ifndef WIC_SERVER_WIC_RESULTS_H
#define WIC_SERVER_WIC_RESULTS_H

#include <windows.h>

#include "cutload.h"
#include "input/picture_load.h"
#include "input/pixel_copy.h"

HRESULT ResultOfStatus(cutload_status status);
HRESULT ResultOfLoad(const LoadResult& load);
HRESULT ResultOfCopy(CopyFault fault);

#endif
