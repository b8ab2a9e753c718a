/*
 * Keeps a process-wide set of the temporary names that exist on disk, and unlinks them when an
 * interrupting signal arrives. The functions that make, rename or remove such a name change the
 * disk and the set under one mutex, so the waiting thread finds the two in agreement.
 * LinkNamelessFile neither locks nor lists: LinkListedTemporary wraps it for temporary names, and
 * a direct call suits a final name.
 */
#include "tools/cutconv/files/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {

std::mutex& ListLock() {
    static std::mutex lock;
    return lock;
}

std::set<std::string>& Listed() {
    static std::set<std::string> names;
    return names;
}

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t InterruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kInterruptSignals) sigaddset(&set, signal);
    return set;
}

// sigwait hands the signal over as an ordinary return, so taking a mutex and walking the set are
// allowed here, unlike in an asynchronous handler. It needs the signals blocked, and this thread
// inherits that from StartInterruptHandling.
[[noreturn]] void WaitForInterrupt() {
    const sigset_t set = InterruptSet();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    ListLock().lock();  // held until the exit: nothing new is made after this
    for (const std::string& name : Listed()) unlink(name.c_str());
    const char message[] = "\ncutconv: interrupted; no output was left half-written\n";
    if (write(STDERR_FILENO, message, sizeof message - 1) < 0) {
    }
    // _exit runs no destructors or atexit handlers, which could otherwise block on the lock still
    // held.
    _exit(128 + signal);
}

std::string RandomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::string suffix(6, 'a');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

}  // namespace

void StartInterruptHandling() {
    const sigset_t set = InterruptSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(WaitForInterrupt).detach();
}

int CreateListedTemporary(const std::string& folder, std::string* name) {
    std::lock_guard<std::mutex> hold(ListLock());
    std::string pattern = folder + "/.cutconv-XXXXXX";
    // mkostemp overwrites the six X's in place, so pattern is the real name afterwards.
    const int descriptor = mkostemp(&pattern[0], O_CLOEXEC);
    if (descriptor >= 0) {
        Listed().insert(pattern);
        *name = pattern;
    }
    return descriptor;
}

bool LinkNamelessFile(int descriptor, const std::string& target) {
    char source[64];
    std::snprintf(source, sizeof source, "/proc/self/fd/%d", descriptor);
    // AT_SYMLINK_FOLLOW links the open file behind the /proc entry, not the entry itself.
    return linkat(AT_FDCWD, source, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool LinkListedTemporary(int descriptor, const std::string& folder, std::string* name) {
    std::lock_guard<std::mutex> hold(ListLock());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + "/.cutconv-" + RandomSuffix();
        if (LinkNamelessFile(descriptor, candidate)) {
            Listed().insert(candidate);
            *name = candidate;
            return true;
        }
        // Only a taken name is worth another draw; any other error would meet each candidate
        // alike.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool RenameListedTemporary(const std::string& name, const std::string& target) {
    std::lock_guard<std::mutex> hold(ListLock());
    if (rename(name.c_str(), target.c_str()) != 0) return false;
    Listed().erase(name);
    return true;
}

void RemoveListedTemporary(const std::string& name) {
    std::lock_guard<std::mutex> hold(ListLock());
    // If the file was already hard-linked to its target, this drops just the extra name and the
    // data stays.
    unlink(name.c_str());
    Listed().erase(name);
}
