/*
 * Tells files apart by device and inode number rather than by path, so hard links and different
 * spellings of a path count as one file.
 */
#include "tools/cutconv/files/file_identity.h"

#include <sys/stat.h>

FileIdentity IdentityOfDescriptor(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return FileIdentity();
    return {true, status.st_dev, status.st_ino};
}

ConvertResult CheckNotTheInput(const std::string& path, const FileIdentity& input) {
    struct stat status;
    // lstat does not follow a symbolic link, so a link to the input passes here; CheckReplaceable
    // refuses links.
    if (input.known && lstat(path.c_str(), &status) == 0 && status.st_dev == input.device &&
        status.st_ino == input.inode) {
        return Fault(ConvertFault::kSameFile, path + " is the input itself; it is never overwritten");
    }
    return ConvertResult();
}

void PlacedFiles::Add(const FileIdentity& file, const std::string& path) {
    if (!file.known) return;
    std::lock_guard<std::mutex> hold(lock_);
    // Adding the same file again replaces its earlier name.
    names_[{file.device, file.inode}] = path;
}

std::string PlacedFiles::NameOf(const FileIdentity& file) const {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = names_.find({file.device, file.inode});
    return found == names_.end() ? std::string() : found->second;
}
