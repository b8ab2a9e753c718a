/*
 * Reads input files, tells a module's bitness from its headers, and prepares the folder and path
 * for the output. The readers and ModuleBits share OpenForReading and ReadUpTo. Failures come back
 * as false with a Windows error code, which is fetched before the handle is closed because a later
 * call may change it.
 */
#include "tools/cuthost/host_files.h"

#include <windows.h>

#include <new>

namespace {

// Sharing for writing lets a file be read while another program has it open for writing, so its
// size can change during the read.
HANDLE OpenForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads up to `wanted` bytes, in as many ReadFile calls as it takes.
bool ReadUpTo(HANDLE file, uint8_t* buffer, size_t wanted, size_t* got) {
    *got = 0;
    while (*got < wanted) {
        // ReadFile takes a 32-bit count, so one call asks for 1 GiB at most: 2.5 GiB goes as 1, 1
        // and 0.5.
        const size_t chunk = wanted - *got < 0x40000000u ? wanted - *got : 0x40000000u;
        DWORD read = 0;
        if (!ReadFile(file, buffer + *got, static_cast<DWORD>(chunk), &read, nullptr)) return false;
        // Zero bytes means the end of the file: a short file is a success with `*got` below
        // `wanted`.
        if (read == 0) break;
        *got += read;
    }
    return true;
}

}  // namespace

bool ReadFileHead(const std::wstring& path, std::vector<uint8_t>* head, unsigned long* error) {
    // Sized before the open, so that even after a failure the caller has a full-length block to
    // show the plug-in.
    head->assign(kHostHeadSize, 0);
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    size_t got = 0;
    const bool ok = ReadUpTo(file, head->data(), kHostHeadSize, &got);
    if (!ok) {
        *error = GetLastError();
        head->assign(kHostHeadSize, 0);
    }
    CloseHandle(file);
    return ok;
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* data, unsigned long* error) {
    data->clear();
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) != 0;
    if (!ok) {
        *error = GetLastError();
    } else if (static_cast<unsigned long long>(size.QuadPart) > data->max_size()) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        ok = false;
    } else {
        // The size may be within the vector's limit and still exceed the memory available.
        try {
            data->resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            *error = ERROR_NOT_ENOUGH_MEMORY;  // a big file in a 32-bit process
            ok = false;
        }
    }
    if (ok) {
        size_t got = 0;
        ok = ReadUpTo(file, data->data(), data->size(), &got);
        if (!ok) *error = GetLastError();
        // Cuts the zeros left at the end if the file shrank after its size was taken. Growth goes
        // unnoticed, since reading stops at that size.
        data->resize(got);
    }
    CloseHandle(file);
    return ok;
}

// An unreadable file also gives 0, and the caller then falls back on the system's own error text.
int ModuleBits(const std::wstring& path) {
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // The DOS header points at the PE signature; the machine follows it.
    uint8_t head[4096] = {};
    size_t got = 0;
    ReadUpTo(file, head, sizeof head, &got);
    CloseHandle(file);
    if (got < 64 || head[0] != 'M' || head[1] != 'Z') return 0;
    // Little-endian; the top byte is made unsigned first, because shifting it as an int could
    // reach the sign bit.
    const uint32_t peOffset = head[60] | head[61] << 8 | head[62] << 16 | static_cast<uint32_t>(head[63]) << 24;
    // The signature and machine take six bytes. With 4096 bytes read the offset may be 4090 at
    // most, and `got` is at least 64 here, so the subtraction cannot wrap.
    if (peOffset > got - 6 || head[peOffset] != 'P' || head[peOffset + 1] != 'E' || head[peOffset + 2] != 0 ||
        head[peOffset + 3] != 0)
        return 0;
    const unsigned machine = head[peOffset + 4] | head[peOffset + 5] << 8;
    if (machine == IMAGE_FILE_MACHINE_I386) return 32;
    if (machine == IMAGE_FILE_MACHINE_AMD64 || machine == IMAGE_FILE_MACHINE_ARM64) return 64;
    return 0;
}

bool MakeFolders(const std::wstring& path, unsigned long* error) {
    if (path.empty()) return true;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        *error = ERROR_ALREADY_EXISTS;  // a file of that name
        return false;
    }
    const size_t slash = path.find_last_of(L"\\/");
    // Parents are made first. For C:\pics\out the call recurses to C:\pics and stops there, as
    // that slash follows the colon.
    if (slash != std::wstring::npos && slash > 0 && path[slash - 1] != L':' &&
        !MakeFolders(path.substr(0, slash), error))
        return false;
    // A path ending in a separator arrives here with its folder just made by the recursion, so
    // "already exists" counts as success.
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = GetLastError();
        return false;
    }
    return true;
}

std::wstring BmpPathFor(const std::wstring& outDir, const std::wstring& inputPath) {
    const size_t slash = inputPath.find_last_of(L"\\/:");
    std::wstring name = slash == std::wstring::npos ? inputPath : inputPath.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    // Only the last extension goes: a.b.cut becomes a.b.bmp, while .cut keeps its name and becomes
    // .cut.bmp.
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    std::wstring path = outDir;
    // An empty folder gets no separator, which leaves the path relative to the current folder.
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path += outDir.find(L'\\') != std::wstring::npos ? L'\\' : L'/';
    return path + name + L".bmp";
}
