#include "tools/cuthost/host_files.h"

#include <windows.h>

namespace {

HANDLE OpenForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads up to `wanted` bytes, in as many ReadFile calls as it takes.
bool ReadUpTo(HANDLE file, uint8_t* buffer, size_t wanted, size_t* got) {
    *got = 0;
    while (*got < wanted) {
        const size_t chunk = wanted - *got < 0x40000000u ? wanted - *got : 0x40000000u;
        DWORD read = 0;
        if (!ReadFile(file, buffer + *got, static_cast<DWORD>(chunk), &read, nullptr)) return false;
        if (read == 0) break;
        *got += read;
    }
    return true;
}

}  // namespace

bool ReadFileHead(const std::wstring& path, std::vector<uint8_t>* head, unsigned long* error) {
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
        data->resize(static_cast<size_t>(size.QuadPart));
        size_t got = 0;
        ok = ReadUpTo(file, data->data(), data->size(), &got);
        if (!ok) *error = GetLastError();
        data->resize(got);
    }
    CloseHandle(file);
    return ok;
}

std::wstring BmpPathFor(const std::wstring& outDir, const std::wstring& inputPath) {
    const size_t slash = inputPath.find_last_of(L"\\/:");
    std::wstring name = slash == std::wstring::npos ? inputPath : inputPath.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    std::wstring path = outDir;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path += outDir.find(L'\\') != std::wstring::npos ? L'\\' : L'/';
    return path + name + L".bmp";
}
