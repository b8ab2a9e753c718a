// The result codes the plug-in's exports return: a small closed set, and the
// one table that turns the library's statuses into them.
#ifndef PICTURE_RESULT_CODE_H
#define PICTURE_RESULT_CODE_H

#include <cstdint>

#include "cutload.h"

enum ResultCode : int32_t {
    kResultSuccess = 0,
    kResultNotImplemented = -1,  // GetPreview
    kResultNotCutPicture = 2,    // signature mismatch, or a picture this plug-in cannot read
    kResultBrokenData = 3,       // a row record is malformed or runs past the end
    kResultOutOfMemory = 4,      // a result block cannot be allocated
    kResultMemoryError = 5,      // the file cannot be opened, mapped or viewed
    kResultFileReadError = 6,    // the file cannot be opened or read
    kResultInternalError = 8,    // fewer than 64 bytes of data, or a null pointer
};

// A short English description of a result code, for hosts' and tools' output.
const char* ResultCodeMeaning(int32_t code);

// What GetPicture returns for a status of the library.
ResultCode PictureResultOf(cutload_status status);

// What GetPictureInfo returns for a status of the library's header check.
ResultCode InfoResultOf(cutload_status status);

#endif
