#include "tools/cutconv/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/cutconv/file_names.h"

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

ConvertResult WriteFailure(const std::string& what, int error) {
    return Fault(ConvertFault::kCannotWrite, what + ": " + std::strerror(error));
}

bool WriteAll(int descriptor, const std::vector<uint8_t>& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

mode_t ReadUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// mkstemp makes the file readable by its owner only; give it the usual mode.
// The umask is read once: reading it means setting it, which races between threads.
void SetModeFromUmask(int descriptor) {
    static const mode_t mask = ReadUmask();
    fchmod(descriptor, 0666 & ~mask);
}

}  // namespace

ConvertResult OutputExistsFault(const std::string& path) {
    return Fault(ConvertFault::kOutputExists, path + " is there already (--force replaces it)");
}

bool PathExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

ConvertResult WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace) {
    if (!replace && PathExists(path)) return OutputExistsFault(path);

    std::string temporary = FolderOf(path) + "/." + FileNameOf(path) + ".cutconv-XXXXXX";
    const int descriptor = mkstemp(&temporary[0]);
    if (descriptor < 0) return WriteFailure("cannot create a temporary file for " + path, errno);
    SetModeFromUmask(descriptor);
    if (!WriteAll(descriptor, bytes) || fsync(descriptor) != 0) {
        const int error = errno;
        close(descriptor);
        unlink(temporary.c_str());
        return WriteFailure("cannot write " + temporary, error);
    }
    if (close(descriptor) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return WriteFailure("cannot write " + temporary, error);
    }

    // link() refuses a name that is taken, so a file that appeared since the
    // check above is still not overwritten. Folders that hold no hard links
    // (FAT, some network shares) fall back to checking, then renaming.
    if (!replace) {
        if (link(temporary.c_str(), path.c_str()) == 0) {
            unlink(temporary.c_str());
            return ConvertResult();
        }
        const int error = errno;
        const bool linkUnsupported = error == EPERM || error == EOPNOTSUPP || error == ENOTSUP;
        if (!linkUnsupported || PathExists(path)) {
            unlink(temporary.c_str());
            if (error == EEXIST || linkUnsupported) return OutputExistsFault(path);
            return WriteFailure("cannot move the temporary file to " + path, error);
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return WriteFailure("cannot rename the temporary file to " + path, error);
    }
    return ConvertResult();
}
