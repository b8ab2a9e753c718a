// Where a file lives, so that two names for one file are known as one: an
// output is never written over the input it is made from.
#ifndef TOOLS_CUTCONV_FILES_FILE_IDENTITY_H
#define TOOLS_CUTCONV_FILES_FILE_IDENTITY_H

#include <sys/types.h>

#include <string>

#include "tools/cutconv/convert_fault.h"

struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// The identity of an open file; not known when fstat fails.
FileIdentity IdentityOfDescriptor(int descriptor);

// kSameFile when `path` names the file `input` is.
ConvertResult CheckNotTheInput(const std::string& path, const FileIdentity& input);

#endif
