#include "tools/cutconv/files/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tools/cutconv/files/descriptors.h"
#include "tools/cutconv/files/file_paths.h"
#include "tools/cutconv/files/temporary_files.h"

namespace {

// The umask as /proc shows it (Linux 4.7 on), which leaves it as it is;
// elsewhere it is set and set back.
mode_t ReadUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Linking a nameless file by its /proc entry needs no privilege.
bool CanLinkNamelessFiles() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

bool LinkUnsupported(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP; }

}  // namespace

mode_t NewFileMode() {
    static const mode_t mode = 0666 & ~ReadUmask();
    return mode;
}

ConvertResult OutputExistsFault(const std::string& path) {
    return Fault(ConvertFault::kOutputExists, path + " is there already (--force replaces it)");
}

ConvertResult CheckReplaceable(const std::string& path, const struct stat& status, bool replace) {
    if (S_ISREG(status.st_mode)) return replace ? ConvertResult() : OutputExistsFault(path);
    const char* kind = S_ISLNK(status.st_mode)    ? "a symbolic link"
                       : S_ISDIR(status.st_mode)  ? "a folder"
                       : S_ISCHR(status.st_mode)  ? "a character device"
                       : S_ISBLK(status.st_mode)  ? "a block device"
                       : S_ISFIFO(status.st_mode) ? "a named pipe"
                       : S_ISSOCK(status.st_mode) ? "a socket"
                                                  : "not a regular file";
    return Fault(ConvertFault::kNotRegularFile,
                 path + " is " + kind + "; cutconv writes regular files only, and replaces only them with --force" +
                     (S_ISDIR(status.st_mode) ? "" : " (-o - writes to standard output)"));
}

ConvertResult CheckOutputName(const std::string& path, bool replace) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return ConvertResult();
    return CheckReplaceable(path, status, replace);
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept { *this = std::move(other); }

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
    if (this != &other) {
        Discard();
        path_ = std::move(other.path_);
        temporary_ = std::move(other.temporary_);
        descriptor_ = other.descriptor_;
        replace_ = other.replace_;
        device_ = other.device_;
        identity_ = other.identity_;
        inMemory_ = other.inMemory_;
        other.temporary_.clear();
        other.descriptor_ = -1;
    }
    return *this;
}

ConvertResult PendingOutput::Failure(const std::string& what, int error) {
    Discard();
    return Fault(ConvertFault::kCannotWrite, what + ": " + std::strerror(error));
}

ConvertResult PendingOutput::Open(const std::string& path, bool replace, bool allowNameless) {
    Discard();
    path_ = path;
    replace_ = replace;
    const std::string folder = FolderOf(path);
    if (allowNameless && CanLinkNamelessFiles()) {
        descriptor_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFileMode());
        // Only a file system without nameless files falls back; other errors are the folder's.
        if (descriptor_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Failure("cannot create " + path, errno);
    }
    if (descriptor_ < 0) {
        descriptor_ = CreateListedTemporary(folder, &temporary_);
        if (descriptor_ < 0) return Failure("cannot create a temporary file for " + path, errno);
        // mkstemp makes it readable by its owner only: so it stays until Publish gives it its mode.
    }
    struct statfs fileSystem;
    identity_ = IdentityOfDescriptor(descriptor_);
    device_ = identity_.device;
    inMemory_ = fstatfs(descriptor_, &fileSystem) == 0 &&
                (fileSystem.f_type == TMPFS_MAGIC || fileSystem.f_type == RAMFS_MAGIC);
    return ConvertResult();
}

ConvertResult PendingOutput::Write(const uint8_t* bytes, size_t size) {
    const int error = WriteAll(descriptor_, bytes, size);
    return error == 0 ? ConvertResult() : Failure("cannot write " + path_, error);
}

ConvertResult PendingOutput::Sync() {
    if (fdatasync(descriptor_) != 0) return Failure("cannot write " + path_, errno);
    return ConvertResult();
}

ConvertResult PendingOutput::TakeOverReplaced(bool* exists, const PlacedFiles* placed) {
    struct stat replaced;
    *exists = lstat(path_.c_str(), &replaced) == 0;
    if (!*exists) {
        if (!nameless()) fchmod(descriptor_, NewFileMode());
        return ConvertResult();
    }
    const ConvertResult replaceable = CheckReplaceable(path_, replaced, replace_);
    if (!Succeeded(replaceable)) return replaceable;
    const std::string other = placed != nullptr ? placed->NameOf({true, replaced.st_dev, replaced.st_ino}) : "";
    if (!other.empty()) {
        return Fault(ConvertFault::kDuplicateOutput,
                     path_ + " is the same file as " + other + ", another output of this batch");
    }
    // Owner and group first: changing them clears the set-user-ID and
    // set-group-ID bits, which the mode then sets again. Without the
    // privilege to give the file away, a member of its group may still keep the group.
    if (fchown(descriptor_, replaced.st_uid, replaced.st_gid) != 0) {
        if (fchown(descriptor_, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
        }
    }
    fchmod(descriptor_, replaced.st_mode & 07777);
    return ConvertResult();
}

ConvertResult PendingOutput::NameTakenFault(const FileIdentity& input) {
    ConvertResult taken = CheckNotTheInput(path_, input);
    if (Succeeded(taken)) taken = CheckOutputName(path_, false);
    if (Succeeded(taken)) taken = OutputExistsFault(path_);  // gone again already: still not ours
    return taken;
}

ConvertResult PendingOutput::Publish(const FileIdentity& input, const PlacedFiles* placed) {
    // Without replace, a nameless file is linked at once: the link refuses a
    // name that is taken, however late it was taken (the input's own name
    // among them); only then is what has the name looked at, to say what.
    bool exists = false;
    if (replace_ || !nameless()) {
        ConvertResult checked = CheckNotTheInput(path_, input);
        if (Succeeded(checked)) checked = TakeOverReplaced(&exists, placed);
        if (!Succeeded(checked)) {
            Discard();
            return checked;
        }
    }
    if (nameless()) {
        if (!exists) {
            if (LinkNamelessFile(descriptor_, path_)) {
                close(descriptor_);
                descriptor_ = -1;
                return ConvertResult();
            }
            const int error = errno;
            if (error != EEXIST) return Failure("cannot link " + path_, error);
            // The name is taken: refused, or, to replace it, looked at again.
            const ConvertResult taken = replace_ ? TakeOverReplaced(&exists, placed) : NameTakenFault(input);
            if (!replace_ || !Succeeded(taken)) {
                Discard();
                return taken;
            }
        }
        // Replacing: the file gets a listed temporary name, which is renamed over the old one.
        if (!LinkListedTemporary(descriptor_, FolderOf(path_), &temporary_)) {
            return Failure("cannot link a temporary file for " + path_, errno);
        }
    }
    const int closed = close(descriptor_);
    descriptor_ = -1;
    if (closed != 0 && errno != EINTR) return Failure("cannot write " + path_, errno);

    // A named temporary file: linked like the nameless one where the folder
    // holds hard links; folders that hold none (FAT, some network shares)
    // fall back to checking, then renaming.
    if (!replace_) {
        if (link(temporary_.c_str(), path_.c_str()) == 0) {
            Discard();
            return ConvertResult();
        }
        const int error = errno;
        if (!LinkUnsupported(error) || PathExists(path_)) {
            Discard();
            if (error == EEXIST || LinkUnsupported(error)) return OutputExistsFault(path_);
            return Fault(ConvertFault::kCannotWrite, "cannot link " + path_ + ": " + std::strerror(error));
        }
    }
    if (!RenameListedTemporary(temporary_, path_)) return Failure("cannot rename a temporary file to " + path_, errno);
    temporary_.clear();
    return ConvertResult();
}

void PendingOutput::Discard() {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) RemoveListedTemporary(temporary_);
    temporary_.clear();
}

ConvertResult SyncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return Fault(ConvertFault::kCannotWrite, "cannot open " + folder + ": " + std::strerror(errno));
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL;  // some file systems sync no folders
    const int error = errno;
    close(descriptor);
    if (!synced) return Fault(ConvertFault::kCannotWrite, "cannot sync " + folder + ": " + std::strerror(error));
    return ConvertResult();
}
