// Where a file lives, so that two names for one file are known as one: an
// output is never written over the input it is made from.
#ifndef TOOLS_CUTCONV_FILES_FILE_IDENTITY_H
#define TOOLS_CUTCONV_FILES_FILE_IDENTITY_H

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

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

// The files a batch has put in place, by identity, with the names they were
// put under: where the file system takes another output's name for one of
// them (A.png for a.png where case is ignored, a folder reached by two
// names), that name is not the other output's to replace. Any thread may
// add and look.
class PlacedFiles {
public:
    void Add(const FileIdentity& file, const std::string& path);
    // The name `file` was put under; empty when it is none of these files.
    std::string NameOf(const FileIdentity& file) const;

private:
    mutable std::mutex lock_;
    std::map<std::pair<dev_t, ino_t>, std::string> names_;
};

#endif
