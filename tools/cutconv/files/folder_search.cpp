/*
 * Walks a folder tree with a stack instead of recursion and collects the files whose names the
 * caller wants. KindOf sorts each entry into file, folder or neither; folders go onto the stack. A
 * folder that cannot be read is noted with its reason and the search goes on.
 */
#include "tools/cutconv/files/folder_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/cutconv/files/file_paths.h"

namespace {

enum class EntryKind { kFile, kFolder, kOther };

EntryKind KindOf(const std::string& path, unsigned char type) {
    if (type == DT_REG) return EntryKind::kFile;
    if (type == DT_DIR) return EntryKind::kFolder;
    struct stat status;
    // Some file systems leave the type unknown, and only then is the extra lstat needed.
    if (type == DT_UNKNOWN && lstat(path.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) return EntryKind::kFile;
        if (S_ISDIR(status.st_mode)) return EntryKind::kFolder;
    }
    // A link counts as the file it names; a link to a folder is not followed.
    if ((type == DT_LNK || type == DT_UNKNOWN) && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return EntryKind::kFile;
    // Devices, sockets, dangling links and links to folders end here. Since linked folders are not
    // entered, a link pointing back up the tree cannot make the search endless.
    return EntryKind::kOther;
}

}  // namespace

FolderSearch SearchFolder(const std::string& folder, const std::function<bool(const std::string& name)>& wanted) {
    FolderSearch search;
    std::vector<std::string> toList = {folder};
    while (!toList.empty()) {
        const std::string current = toList.back();
        toList.pop_back();
        DIR* listing = opendir(current.c_str());
        if (listing == nullptr) {
            search.unreadable.push_back({current, std::strerror(errno)});
            continue;
        }
        std::vector<std::string> below;
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // must be 0 before each call.
        errno = 0;
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = PathIn(current, name);
            switch (KindOf(path, entry->d_type)) {
                case EntryKind::kFile:
                    if (wanted(name)) search.files.push_back(path);
                    break;
                case EntryKind::kFolder: below.push_back(path); break;
                case EntryKind::kOther: break;
            }
            // KindOf or the caller's function may have set errno since the last readdir.
            errno = 0;
        }
        // Read before closedir, which may change errno. Files found before the error stay in the
        // result.
        if (errno != 0) search.unreadable.push_back({current, std::strerror(errno)});
        closedir(listing);
        // Listed in name order, the first sub-folder first.
        std::sort(below.rbegin(), below.rend());
        // The stack is taken from its end, so the names go in descending: c, b, a are pushed and a
        // is listed next.
        toList.insert(toList.end(), below.begin(), below.end());
    }
    // The walk mixes files of different depths, so the full paths are sorted once at the end,
    // giving the same order whatever order readdir used.
    std::sort(search.files.begin(), search.files.end());
    return search;
}
