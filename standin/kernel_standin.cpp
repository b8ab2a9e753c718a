/*
 * Backs a set of Windows-style kernel calls with POSIX ones, and lets tests plan failures and
 * watch what is held open. A handle is a pointer to a heap struct whose first field is a tag,
 * checked before the rest is used. Data in a file is reached either by seek and read, or by a
 * mapping made from the open file and then views made from the mapping. Planned failures and the
 * last error belong to the calling thread, while the counters, the open-file list and the view
 * list are shared by all threads, each list under its own mutex.
 */
#include "standin/kernel_standin.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "standin/standin_control.h"

namespace {

// Must exceed the largest StandinService value, since those values index failCountdown without a
// check.
constexpr int kServiceCount = 8;
thread_local int failCountdown[kServiceCount];

// True when this call of `service` is the one a test planned to fail.
bool PlannedFailure(StandinService service) {
    // A countdown of 3 goes to 2 and 1 with false, then to 0 with true. Zero also means that
    // nothing is planned, so a plan fires once and later calls succeed until a new one is set.
    int& countdown = failCountdown[static_cast<int>(service)];
    if (countdown == 0) return false;
    return --countdown == 0;
}

// High-water marks in bytes. largestRead holds what a caller asked for, even when the file ended
// sooner.
std::atomic<uint64_t> largestView{0}, largestRead{0};
// liveLockedBlocks counts blocks that hold at least one lock, not the locks themselves.
std::atomic<long> liveBlocks{0}, liveLockedBlocks{0}, liveFiles{0}, liveMappings{0}, liveViews{0};

constexpr uint32_t kBlockMagic = 0x4B4C4F42;  // "BLOK"
constexpr uint32_t kFileMagic = 0x454C4946;   // "FILE"
constexpr uint32_t kMappingMagic = 0x5050414D;  // "MAPP"

// The header and the bytes are separate allocations. size is what the caller asked for, so it may
// be 0 while bytes still points to one byte.
struct Block {
    uint32_t magic;
    UINT lockCount;
    size_t size;
    unsigned char* bytes;
};

// device and inode identify the file itself, so two opens through different names or links are
// still matched. access and share are kept for comparison with later opens.
struct File {
    uint32_t magic;
    int descriptor;
    dev_t device;
    ino_t inode;
    DWORD access;
    DWORD share;
};

// size is the file's size when the mapping was made; views are checked against it, not against the
// current size.
struct Mapping {
    uint32_t magic;
    int descriptor;  // a duplicate: the mapping outlives its file handle, as on Windows
    uint64_t size;
};

constexpr uint64_t kAllocationGranularity = 65536;

// Open files, for the share-mode check that CreateFile makes on Windows.
std::mutex openFilesLock;
// The list does not own its entries: CloseHandle takes a file out before deleting it.
std::vector<File*> openFiles;

// Views and their sizes, for UnmapViewOfFile.
std::mutex viewsLock;
// munmap needs a length, but UnmapViewOfFile is given only the address.
std::vector<std::pair<const void*, size_t>> views;

Block* AsBlock(HLOCAL handle) {
    Block* block = static_cast<Block*>(handle);
    return block != nullptr && block->magic == kBlockMagic ? block : nullptr;
}

// Checks one direction only, so CreateFileA calls it twice with the roles swapped. A share of
// FILE_SHARE_READ against an access of read and write fails on the second test; an access with
// neither bit passes any share.
bool SharesAllow(DWORD share, DWORD access) {
    if ((access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    return true;
}

std::string Utf8FromUtf16(LPCWSTR name) {
    std::string out;
    for (const WCHAR* p = name; *p != 0; ++p) {
        uint32_t code = *p;
        // Reading p[1] stays in bounds because *p is not the terminator. The pair D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600, which the last branch writes as F0 9F 98 80.
        if (code >= 0xD800 && code < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace

// nth counts from the next call on this thread: 1 fails the very next one, 0 cancels the plan. A
// new plan replaces the old one for that service.
void StandinFailCall(StandinService service, int nth) { failCountdown[static_cast<int>(service)] = nth; }

void StandinClearFailures() { std::memset(failCountdown, 0, sizeof failCountdown); }

// The counters are loaded one by one, so the figures agree with each other only while no other
// thread opens or closes anything.
StandinLive StandinLiveResources() {
    return {liveBlocks.load(), liveLockedBlocks.load(), liveFiles.load(), liveMappings.load(),
            liveViews.load()};
}

uint64_t StandinLargestView() { return largestView.load(); }

uint64_t StandinLargestRead() { return largestRead.load(); }

void StandinForgetLargestView() {
    largestView.store(0);
    largestRead.store(0);
}

std::vector<uint8_t> StandinBlockBytes(HLOCAL block) {
    // Leaves early for an invalid or 0-byte block, for which LocalLock would give null. The lock
    // taken below is released again, so the block's lock count ends as it began.
    const size_t size = LocalSize(block);
    if (size == 0) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(LocalLock(block));
    std::vector<uint8_t> copy(bytes, bytes + size);
    LocalUnlock(block);
    return copy;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    // Tested before anything is allocated, so a planned failure leaves nothing to free and no
    // counter changed.
    if (PlannedFailure(StandinService::kLocalAlloc)) return nullptr;
    Block* block = static_cast<Block*>(std::malloc(sizeof(Block)));
    if (block == nullptr) return nullptr;
    // malloc(0) may give null; keep one byte so a 0-byte block still has an address.
    block->bytes = static_cast<unsigned char*>(std::malloc(bytes == 0 ? 1 : bytes));
    if (block->bytes == nullptr) {
        std::free(block);
        return nullptr;
    }
    if (flags & LMEM_ZEROINIT) std::memset(block->bytes, 0, bytes);
    block->magic = kBlockMagic;
    block->lockCount = 0;
    block->size = bytes;
    ++liveBlocks;
    return block;
}

LPVOID LocalLock(HLOCAL handle) {
    Block* block = AsBlock(handle);
    if (block == nullptr || block->size == 0) return nullptr;  // a 0-byte movable block is "discarded"
    if (PlannedFailure(StandinService::kLocalLock)) return nullptr;
    // Only the step from 0 to 1 makes the block a locked one; LocalUnlock takes it off again at
    // the step back to 0.
    if (block->lockCount++ == 0) ++liveLockedBlocks;
    return block->bytes;
}

BOOL LocalUnlock(HLOCAL handle) {
    Block* block = AsBlock(handle);
    if (block == nullptr || block->lockCount == 0) return FALSE;
    // After two locks, the first unlock returns TRUE (one left) and the second FALSE. FALSE is
    // thus also the result of the final, successful unlock.
    if (--block->lockCount == 0) {
        --liveLockedBlocks;
        return FALSE;
    }
    return TRUE;
}

HLOCAL LocalFree(HLOCAL handle) {
    if (handle == nullptr) return nullptr;
    Block* block = AsBlock(handle);
    if (block == nullptr) return handle;
    // A block may be freed while locked; it then leaves the locked count here, however many locks
    // it held.
    if (block->lockCount != 0) --liveLockedBlocks;
    block->magic = 0;
    std::free(block->bytes);
    std::free(block);
    --liveBlocks;
    return nullptr;
}

SIZE_T LocalSize(HLOCAL handle) {
    Block* block = AsBlock(handle);
    return block == nullptr ? 0 : block->size;
}

UINT LocalFlags(HLOCAL handle) {
    Block* block = AsBlock(handle);
    return block == nullptr ? LMEM_INVALID_HANDLE : block->lockCount;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void*, DWORD disposition, DWORD,
                   HANDLE) {
    if (PlannedFailure(StandinService::kCreateFile) || name == nullptr) return INVALID_HANDLE_VALUE;
    int openFlags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (disposition == CREATE_ALWAYS) openFlags |= O_CREAT | O_TRUNC;
    else if (disposition != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
    const int descriptor = open(name, openFlags | O_CLOEXEC, 0644);
    if (descriptor < 0) return INVALID_HANDLE_VALUE;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return INVALID_HANDLE_VALUE;
    }
    File* file = new File{kFileMagic, descriptor, status.st_dev, status.st_ino, access, share};
    {
        // The check and the insertion share one lock; otherwise two conflicting opens could both
        // pass before either was listed.
        std::lock_guard<std::mutex> guard(openFilesLock);
        // Each side must permit the other's access. If a writer is open and a reader arrives
        // sharing only FILE_SHARE_READ, the reader is refused, even if the writer shares reading.
        for (const File* other : openFiles) {
            if (other->device == file->device && other->inode == file->inode &&
                (!SharesAllow(share, other->access) || !SharesAllow(other->share, access))) {
                close(descriptor);
                delete file;
                return INVALID_HANDLE_VALUE;  // a sharing violation
            }
        }
        openFiles.push_back(file);
    }
    ++liveFiles;
    return file;
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD attributes, HANDLE templateFile) {
    if (name == nullptr) return INVALID_HANDLE_VALUE;
    const std::string utf8 = Utf8FromUtf16(name);
    return CreateFileA(utf8.c_str(), access, share, security, disposition, attributes, templateFile);
}

static File* AsFile(HANDLE handle) {
    File* file = static_cast<File*>(handle);
    // INVALID_HANDLE_VALUE is not an address that can be read, so it is ruled out before the tag
    // is looked at.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && file->magic == kFileMagic ? file
                                                                                           : nullptr;
}

namespace {
thread_local DWORD lastError = 0;
constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorInvalidParameter = 87;
}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

// Success leaves lastError untouched. Since 0xFFFFFFFF can also be the low half of a valid
// position, a caller that must tell the two apart sets the error to 0 first.
DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    File* file = AsFile(handle);
    if (file == nullptr || method != FILE_BEGIN || PlannedFailure(StandinService::kSetFilePointer)) {
        SetLastError(kErrorInvalidParameter);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = distance;
    // With a high half, the low half is unsigned: high 0 and distance -1 mean 4294967295. Without
    // the cast, sign extension would overwrite the high half. When distanceHigh is null, distance
    // keeps its sign.
    if (distanceHigh != nullptr) target = (static_cast<int64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance);
    if (target < 0 || lseek(file->descriptor, target, SEEK_SET) < 0) {  // a negative seek leaves the position alone
        SetLastError(kErrorInvalidParameter);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(target >> 32);
    return static_cast<DWORD>(target);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes, DWORD* bytesRead, void*) {
    if (bytesRead != nullptr) *bytesRead = 0;
    File* file = AsFile(handle);
    if (file == nullptr || PlannedFailure(StandinService::kReadFile)) return FALSE;
    // Raises the maximum without a lock: a failed exchange reloads `largest`, and the loop ends
    // once this size is stored or another thread has recorded one at least as large.
    for (uint64_t largest = largestRead.load(); bytes > largest && !largestRead.compare_exchange_weak(largest, bytes);) {
    }
    size_t total = 0;
    // read may return less than asked before the end of the file, so it is repeated. An error
    // midway returns FALSE with *bytesRead still 0.
    while (total < bytes) {
        const ssize_t got = read(file->descriptor, static_cast<char*>(buffer) + total, bytes - total);
        if (got < 0) return FALSE;
        if (got == 0) break;  // the end of the file: success with fewer bytes
        total += static_cast<size_t>(got);
    }
    if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(total);
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytes, DWORD* bytesWritten, void*) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    File* file = AsFile(handle);
    if (file == nullptr) return FALSE;
    const ssize_t put = write(file->descriptor, buffer, bytes);
    if (put < 0) return FALSE;
    if (bytesWritten != nullptr) *bytesWritten = static_cast<DWORD>(put);
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh) {
    File* file = AsFile(handle);
    struct stat status;
    if (file == nullptr || PlannedFailure(StandinService::kGetFileSize) || fstat(file->descriptor, &status) != 0) {
        lastError = kErrorInvalidHandle;
        return INVALID_FILE_SIZE;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    // A file of 5368709120 bytes gives 1 in the high half and 1073741824 as the result.
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

BOOL CloseHandle(HANDLE handle) {
    if (File* file = AsFile(handle)) {
        {
            // Unlisted before it is deleted, because CreateFileA on another thread reads the
            // listed files under this lock.
            std::lock_guard<std::mutex> guard(openFilesLock);
            for (size_t i = 0; i < openFiles.size(); ++i) {
                if (openFiles[i] == file) {
                    openFiles.erase(openFiles.begin() + static_cast<long>(i));
                    break;
                }
            }
        }
        close(file->descriptor);
        file->magic = 0;
        delete file;
        --liveFiles;
        return TRUE;
    }
    Mapping* mapping = static_cast<Mapping*>(handle);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && mapping->magic == kMappingMagic) {
        close(mapping->descriptor);
        mapping->magic = 0;
        delete mapping;
        --liveMappings;
        return TRUE;
    }
    return FALSE;
}

HANDLE CreateFileMappingA(HANDLE handle, void*, DWORD protect, DWORD maximumHigh, DWORD maximumLow,
                          LPCSTR) {
    File* file = AsFile(handle);
    // The planned failure is tested last, so a request refused for its arguments does not use up
    // the countdown.
    if (file == nullptr || protect != PAGE_READONLY || maximumHigh != 0 || maximumLow != 0 ||
        PlannedFailure(StandinService::kCreateFileMapping))
        return nullptr;
    struct stat status;
    // Windows refuses to map an empty file as a whole.
    if (fstat(file->descriptor, &status) != 0 || status.st_size == 0) return nullptr;
    const int descriptor = dup(file->descriptor);
    if (descriptor < 0) return nullptr;
    ++liveMappings;
    return new Mapping{kMappingMagic, descriptor, static_cast<uint64_t>(status.st_size)};
}

LPVOID MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    Mapping* mapping = static_cast<Mapping*>(handle);
    if (handle == nullptr || mapping->magic != kMappingMagic || access != FILE_MAP_READ ||
        PlannedFailure(StandinService::kMapViewOfFile))
        return nullptr;
    const uint64_t offset = static_cast<uint64_t>(offsetHigh) << 32 | offsetLow;
    if (offset % kAllocationGranularity != 0 || offset >= mapping->size) return nullptr;
    const uint64_t viewSize = bytes == 0 ? mapping->size - offset : bytes;
    // Subtracting, after offset is known to be below the size, avoids the overflow that offset +
    // viewSize could have. For a size of 100000 and offset 65536, 0 bytes means a view of 34464,
    // and 40000 is refused.
    if (viewSize > mapping->size - offset) return nullptr;
    void* view = mmap(nullptr, static_cast<size_t>(viewSize), PROT_READ, MAP_PRIVATE, mapping->descriptor,
                      static_cast<off_t>(offset));
    if (view == MAP_FAILED) return nullptr;
    std::lock_guard<std::mutex> guard(viewsLock);
    if (viewSize > largestView.load()) largestView.store(viewSize);
    views.emplace_back(view, static_cast<size_t>(viewSize));
    ++liveViews;
    return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
    // Held across both munmap and erase: once unmapped, the address may be handed to a new view on
    // another thread, which must not be listed while the old entry remains.
    std::lock_guard<std::mutex> guard(viewsLock);
    for (size_t i = 0; i < views.size(); ++i) {
        // Matches only the exact address that MapViewOfFile returned; a pointer further into the
        // view gives FALSE.
        if (views[i].first == view) {
            munmap(const_cast<void*>(view), views[i].second);
            views.erase(views.begin() + static_cast<long>(i));
            --liveViews;
            return TRUE;
        }
    }
    return FALSE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
    info->dwPageSize = 4096;
    // The same constant that MapViewOfFile checks offsets against, so offsets aligned to the
    // reported value pass that check.
    info->dwAllocationGranularity = static_cast<DWORD>(kAllocationGranularity);
}
