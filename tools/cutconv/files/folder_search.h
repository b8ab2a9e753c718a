// The files below a folder, for a batch that stands a folder for its pictures.
#ifndef TOOLS_CUTCONV_FILES_FOLDER_SEARCH_H
#define TOOLS_CUTCONV_FILES_FOLDER_SEARCH_H

#include <functional>
#include <string>
#include <vector>

struct FolderSearch {
    std::vector<std::string> files;  // sorted, each "folder/sub/name"
    struct Unreadable {
        std::string folder;
        std::string reason;  // strerror's text
    };
    std::vector<Unreadable> unreadable;  // in the order met
};

// Every regular file (or link to one) below `folder`, in every sub-folder,
// whose name `wanted` takes. Links to folders are not followed. A folder
// that cannot be listed is named in `unreadable`, and the search goes on
// with the others.
FolderSearch SearchFolder(const std::string& folder, const std::function<bool(const std::string& name)>& wanted);

#endif
