// A library the tests load into cutconv (LD_PRELOAD) to see what no output
// shows: it writes a line for each call that makes data durable or puts a
// name in place, and can stand in for the file systems and the other
// programs the tests cannot arrange otherwise.
//
//   CUTCONV_RECORD=FILE     appends "fdatasync PATH", "fsync PATH", "syncfs PATH",
//                           "link FROM TO", "linkat FROM TO", "rename FROM TO",
//                           "fchmod PATH MODE", "umask MODE" (MODE in octal)
//                           (PATH: what the descriptor names) to FILE
//   CUTCONV_NO_NAMELESS=1   open() of a nameless file (O_TMPFILE) fails with
//                           EOPNOTSUPP, as on a file system without them
//   CUTCONV_SLOW_SYNCFS=MS  each syncfs first waits MS milliseconds, as on a
//                           busy disk: the outputs a batch writes meanwhile
//                           pile up
//   CUTCONV_PLANT=PATH      just before the first link or linkat to PATH, a
//                           file "planted" is written there: a name taken by
//                           another program after every check cutconv makes
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);

std::string PathOfDescriptor(int descriptor) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t size = readlink(link, target, sizeof target - 1);
    return size < 0 ? "?" : std::string(target, static_cast<size_t>(size));
}

void Record(const std::string& line) {
    const char* file = std::getenv("CUTCONV_RECORD");
    if (file == nullptr) return;
    static const OpenFunction realOpen = Next<OpenFunction>("open");
    const int saved = errno;
    const int log = realOpen(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log >= 0) {
        const std::string text = line + "\n";
        if (write(log, text.data(), text.size()) < 0) {
        }
        close(log);
    }
    errno = saved;
}

// Writes the planted file when `target` is the name to plant, once.
void PlantBefore(const char* target) {
    const char* plant = std::getenv("CUTCONV_PLANT");
    if (plant == nullptr || std::strcmp(plant, target) != 0) return;
    static bool planted = false;
    if (planted) return;
    planted = true;
    static const OpenFunction realOpen = Next<OpenFunction>("open");
    const int file = realOpen(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file >= 0) {
        if (write(file, "planted", 7) != 7) {
        }
        close(file);
    }
}

int OpenLike(OpenFunction real, const char* path, int flags, va_list arguments) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) mode = static_cast<mode_t>(va_arg(arguments, int));
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("CUTCONV_NO_NAMELESS") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    static const OpenFunction real = Next<OpenFunction>("open");
    va_list arguments;
    va_start(arguments, flags);
    const int result = OpenLike(real, path, flags, arguments);
    va_end(arguments);
    return result;
}

int open64(const char* path, int flags, ...) {
    static const OpenFunction real = Next<OpenFunction>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const int result = OpenLike(real, path, flags, arguments);
    va_end(arguments);
    return result;
}

int fsync(int descriptor) {
    Record("fsync " + PathOfDescriptor(descriptor));
    return Next<int (*)(int)>("fsync")(descriptor);
}

int fdatasync(int descriptor) {
    Record("fdatasync " + PathOfDescriptor(descriptor));
    return Next<int (*)(int)>("fdatasync")(descriptor);
}

int syncfs(int descriptor) {
    Record("syncfs " + PathOfDescriptor(descriptor));
    if (const char* slow = std::getenv("CUTCONV_SLOW_SYNCFS")) usleep(static_cast<useconds_t>(std::atoi(slow)) * 1000);
    return Next<int (*)(int)>("syncfs")(descriptor);
}

int link(const char* from, const char* to) {
    Record(std::string("link ") + from + " " + to);
    PlantBefore(to);
    return Next<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    Record(std::string("linkat ") + from + " " + to);
    PlantBefore(to);
    return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromFolder, from, toFolder, to, flags);
}

int fchmod(int descriptor, mode_t mode) {
    char octal[16];
    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
    Record("fchmod " + PathOfDescriptor(descriptor) + " " + octal);
    return Next<int (*)(int, mode_t)>("fchmod")(descriptor, mode);
}

mode_t umask(mode_t mask) {
    char octal[16];
    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mask));
    Record(std::string("umask ") + octal);
    return Next<mode_t (*)(mode_t)>("umask")(mask);
}

int rename(const char* from, const char* to) {
    Record(std::string("rename ") + from + " " + to);
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

}  // extern "C"
