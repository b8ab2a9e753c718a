// Telling what a file is from its first bytes, to say so when it is not a
// picture cutconv reads: "a JPEG picture, not CUT".
#ifndef TOOLS_CUTCONV_FORMATS_FILE_SIGNATURES_H
#define TOOLS_CUTCONV_FORMATS_FILE_SIGNATURES_H

#include <cstddef>
#include <cstdint>

// The bytes that name every format below.
constexpr size_t kSignatureBytes = 12;

// "a JPEG picture", "a PDF document", ... or null when the bytes name no
// format known here. PNG and the netpbm formats are named too.
const char* NameFileFormat(const uint8_t* data, size_t size);

#endif
