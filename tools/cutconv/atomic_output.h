// Writing an output file whole or not at all.
//
// The bytes go to a temporary file in the target's folder, which is then
// renamed into place, so a reader never sees half a file and a failure leaves
// nothing behind. Without `replace` an existing file is never touched: the
// temporary file is linked to the target name, which fails when the name is taken.
#ifndef TOOLS_CUTCONV_ATOMIC_OUTPUT_H
#define TOOLS_CUTCONV_ATOMIC_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cutconv/convert_fault.h"

// kNone, kOutputExists or kCannotWrite.
ConvertResult WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace);

// The fault for an output that is there already.
ConvertResult OutputExistsFault(const std::string& path);

// True when something (a file, a folder, a dangling link) has this name.
bool PathExists(const std::string& path);

#endif
