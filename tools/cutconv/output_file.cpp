/*
 * Writes an output under no name or a temporary one and gives it its real name in a last step, so
 * that unfinished bytes are not seen under that name. A PendingOutput goes through Open, Write as
 * often as needed, Sync if wanted, then Publish; a failure on the way discards what was written.
 * Publish either links the file, which refuses a taken name, or renames it over the old one.
 * SyncFolder flushes the folder that holds the name, and BackgroundWriteback starts disk writes
 * early on its own thread.
 */
#include "tools/cutconv/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/cutconv/temporary_files.h"

namespace {

mode_t ReadUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The mode a new file gets. The umask is read once: reading it means
// setting it, which races between threads.
mode_t NewFileMode() {
    // With a umask of 022 this is 0666 & ~022 = 0644.
    static const mode_t mode = 0666 & ~ReadUmask();
    return mode;
}

// Linking a nameless file by its /proc entry needs no privilege.
bool CanLinkNamelessFiles() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

bool LinkUnsupported(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP; }

}  // namespace

// "a/b" gives "a", "b" gives "." and "/b" gives "/", so the result can be opened as a folder in
// each case.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

ConvertResult OutputExistsFault(const std::string& path) {
    return Fault(ConvertFault::kOutputExists, path + " is there already (--force replaces it)");
}

// lstat does not follow links, so a dangling symbolic link counts as a taken name too.
bool PathExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

ConvertResult CheckNotTheInput(const std::string& path, const FileIdentity& input) {
    struct stat status;
    // Device and inode together identify a file, so the input is recognised under another spelling
    // of its path or another hard link.
    if (input.known && lstat(path.c_str(), &status) == 0 && status.st_dev == input.device &&
        status.st_ino == input.inode) {
        return Fault(ConvertFault::kSameFile, path + " is the input itself; it is never overwritten");
    }
    return ConvertResult();
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept { *this = std::move(other); }

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
    if (this != &other) {
        Discard();
        path_ = std::move(other.path_);
        temporary_ = std::move(other.temporary_);
        descriptor_ = other.descriptor_;
        replace_ = other.replace_;
        // A moved-from string may still hold text; clearing it and the descriptor keeps a later
        // Discard of `other` from removing or closing what now belongs here.
        other.temporary_.clear();
        other.descriptor_ = -1;
    }
    return *this;
}

// The error number comes in as an argument because Discard makes system calls that may change
// errno.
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
        if (descriptor_ >= 0) return ConvertResult();
        // Only a file system without nameless files falls back; other errors are the folder's.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Failure("cannot create " + path, errno);
    }
    descriptor_ = CreateListedTemporary(folder, &temporary_);
    if (descriptor_ < 0) return Failure("cannot create a temporary file for " + path, errno);
    // fchmod does not apply the umask, so the mode must already have it taken out.
    fchmod(descriptor_, NewFileMode());  // mkstemp makes it readable by its owner only
    return ConvertResult();
}

ConvertResult PendingOutput::Write(const uint8_t* bytes, size_t size) {
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. A count of
    // zero is reported as a full disk, since retrying it could loop forever.
    while (written < size) {
        const ssize_t count = write(descriptor_, bytes + written, size - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return Failure("cannot write " + path_, errno);
        if (count == 0) return Failure("cannot write " + path_, ENOSPC);
        written += static_cast<size_t>(count);
    }
    return ConvertResult();
}

ConvertResult PendingOutput::Sync() {
    // This flushes the file's data but not its name, which gets into the folder only with Publish.
    if (fdatasync(descriptor_) != 0) return Failure("cannot write " + path_, errno);
    return ConvertResult();
}

ConvertResult PendingOutput::Publish(const FileIdentity& input) {
    const ConvertResult notInput = CheckNotTheInput(path_, input);
    if (!Succeeded(notInput)) {
        Discard();
        return notInput;
    }
    struct stat replaced;
    const bool exists = lstat(path_.c_str(), &replaced) == 0;
    if (exists && !replace_) {
        Discard();
        return OutputExistsFault(path_);
    }
    // A replaced regular file passes its permission bits on to the new one; a symbolic link does
    // not, and the rename replaces the link, not its target.
    if (exists && S_ISREG(replaced.st_mode)) fchmod(descriptor_, replaced.st_mode & 07777);

    if (nameless()) {
        // Linking refuses a taken name, so a file that appeared since the
        // check above is still not overwritten.
        if (!exists) {
            if (LinkNamelessFile(descriptor_, path_)) {
                close(descriptor_);
                descriptor_ = -1;
                return ConvertResult();
            }
            // EEXIST here means the name was taken after the lstat above. With replace_ set that
            // is no failure, and the code goes on to the rename below.
            const int error = errno;
            if (error != EEXIST) return Failure("cannot link " + path_, error);
            if (!replace_) {
                Discard();
                return OutputExistsFault(path_);
            }
        }
        // Replacing: the file gets a listed temporary name, which is renamed over the old one.
        if (!LinkListedTemporary(descriptor_, FolderOf(path_), &temporary_)) {
            return Failure("cannot link a temporary file for " + path_, errno);
        }
    }
    const int closed = close(descriptor_);
    // Cleared before the result is looked at, so that the Discard inside Failure cannot close the
    // same number twice.
    descriptor_ = -1;
    if (closed != 0 && errno != EINTR) return Failure("cannot write " + path_, errno);

    // A named temporary file: linked like the nameless one where the folder
    // holds hard links; folders that hold none (FAT, some network shares)
    // fall back to checking, then renaming.
    if (!replace_) {
        if (link(temporary_.c_str(), path_.c_str()) == 0) {
            // The file now has two names; Discard removes the temporary one and the output stays
            // under path_.
            Discard();
            return ConvertResult();
        }
        const int error = errno;
        // Only a folder that cannot link, and where the name is still free, goes on to the rename.
        // An unsupported link with the name taken is reported as an existing output.
        if (!LinkUnsupported(error) || PathExists(path_)) {
            Discard();
            if (error == EEXIST || LinkUnsupported(error)) return OutputExistsFault(path_);
            return Fault(ConvertFault::kCannotWrite, "cannot link " + path_ + ": " + std::strerror(error));
        }
    }
    if (!RenameListedTemporary(temporary_, path_)) return Failure("cannot rename a temporary file to " + path_, errno);
    // The temporary name no longer exists after the rename, so a later Discard must not try to
    // remove it.
    temporary_.clear();
    return ConvertResult();
}

void PendingOutput::Discard() {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) RemoveListedTemporary(temporary_);
    temporary_.clear();
}

// The thread uses the lock, the condition, the queue and the flag at once, so those members must
// be initialised before thread_.
BackgroundWriteback::BackgroundWriteback() : thread_(&BackgroundWriteback::Run, this) {}

BackgroundWriteback::~BackgroundWriteback() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    queued_.notify_one();
    thread_.join();
    // Run returns on stopping_ without emptying the queue; the copies left over are closed here,
    // and after the join no lock is needed.
    for (int descriptor : queue_) close(descriptor);
}

void BackgroundWriteback::Start(int descriptor) {
    constexpr size_t kMostQueued = 1024;  // a disk this far behind gains nothing from more
    std::lock_guard<std::mutex> hold(lock_);
    if (queue_.size() >= kMostQueued) return;
    // The queue owns a copy of the descriptor, so the caller may close its own at any time. A
    // failed copy is dropped silently, because the early write is only a hint.
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    queue_.push_back(copy);
    queued_.notify_one();
}

void BackgroundWriteback::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        queued_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const int descriptor = queue_.front();
        queue_.pop_front();
        // The lock is released while the disk is busy, so that Start does not wait for it.
        hold.unlock();
        // Offset 0 with length 0 means up to the end of the file. The call starts the writing but
        // does not make the data durable, so its result is ignored.
        sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
        close(descriptor);
        hold.lock();
    }
}

ConvertResult SyncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return Fault(ConvertFault::kCannotWrite, "cannot open " + folder + ": " + std::strerror(errno));
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL;  // some file systems sync no folders
    // Kept because close may change errno before the message is built.
    const int error = errno;
    close(descriptor);
    if (!synced) return Fault(ConvertFault::kCannotWrite, "cannot sync " + folder + ": " + std::strerror(error));
    return ConvertResult();
}
