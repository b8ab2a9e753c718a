#include "picture/result_code.h"

namespace {

// The library's statuses as the two exports report them. Hosts have always
// had 2 from GetPictureInfo for a header too short to hold a picture, and 8
// from GetPicture; a picture without pixels, or too wide to decode, is
// refused by both as not a picture this plug-in reads.
struct StatusResults {
    cutload_status status;
    ResultCode picture;  // GetPicture
    ResultCode info;     // GetPictureInfo
};

const StatusResults kStatusResults[] = {
    {CUTLOAD_OK, kResultSuccess, kResultSuccess},
    {CUTLOAD_TOO_SHORT, kResultInternalError, kResultNotCutPicture},
    {CUTLOAD_NOT_CUT, kResultNotCutPicture, kResultNotCutPicture},
    {CUTLOAD_TOO_WIDE, kResultNotCutPicture, kResultNotCutPicture},
    {CUTLOAD_EMPTY, kResultNotCutPicture, kResultNotCutPicture},
    {CUTLOAD_BROKEN, kResultBrokenData, kResultBrokenData},
    {CUTLOAD_INVALID_ARGUMENT, kResultInternalError, kResultInternalError},
};

const StatusResults& ResultsOf(cutload_status status) {
    for (const StatusResults& results : kStatusResults)
        if (results.status == status) return results;
    return kStatusResults[CUTLOAD_INVALID_ARGUMENT];  // the decode gives no other status
}

}  // namespace

ResultCode PictureResultOf(cutload_status status) { return ResultsOf(status).picture; }

ResultCode InfoResultOf(cutload_status status) { return ResultsOf(status).info; }
