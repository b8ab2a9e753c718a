// The result codes the plug-in's exports return: a small closed set.
#ifndef CUT_RESULT_CODE_H
#define CUT_RESULT_CODE_H

#include <cstdint>

enum ResultCode : int32_t {
    kResultSuccess = 0,
    kResultNotImplemented = -1,  // GetPreview
    kResultNotCutPicture = 2,    // signature mismatch, or a picture this plug-in cannot read
    kResultBrokenData = 3,       // a row record is malformed or runs past the end
    kResultOutOfMemory = 4,      // a result block cannot be allocated
    kResultMemoryError = 5,      // the file cannot be opened, mapped or viewed
    kResultFileReadError = 6,    // the file cannot be opened or read
    kResultInternalError = 8,    // fewer than 64 bytes of data
};

// A short English description of a result code, for hosts' and tools' output.
const char* ResultCodeMeaning(int32_t code);

#endif
