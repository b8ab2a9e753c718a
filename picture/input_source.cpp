#include "picture/input_source.h"

InputSource MakeInputSource(const void* buffer, NameEncoding encoding, LONG_PTR length,
                            unsigned flags) {
    InputSource input;
    input.isFile = (flags & 7u) == 0;
    input.buffer = buffer;
    input.encoding = encoding;
    input.length = length;
    return input;
}

bool RangeFromOffset(const uint8_t* base, uint64_t total, LONG_PTR offset, ByteRange* range) {
    if (offset < 0 || static_cast<uint64_t>(offset) > total) return false;
    range->start = base + offset;
    range->size = static_cast<size_t>(total - static_cast<uint64_t>(offset));
    return true;
}

HANDLE OpenInputFile(const InputSource& input, DWORD attributes) {
    if (input.buffer == nullptr) return INVALID_HANDLE_VALUE;
    if (input.encoding == NameEncoding::kWide) {
        return CreateFileW(static_cast<LPCWSTR>(input.buffer), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, attributes, nullptr);
    }
    return CreateFileA(static_cast<LPCSTR>(input.buffer), GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, attributes, nullptr);
}

bool MapInputFile(const InputSource& input, MappedFile* mapped) {
    mapped->file = INVALID_HANDLE_VALUE;
    mapped->mapping = nullptr;
    mapped->view = nullptr;
    mapped->size = 0;
    mapped->file = OpenInputFile(input, FILE_ATTRIBUTE_NORMAL);
    if (mapped->file == INVALID_HANDLE_VALUE) return false;
    mapped->mapping = CreateFileMappingA(mapped->file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapped->mapping == nullptr) return false;
    mapped->view = static_cast<const uint8_t*>(MapViewOfFile(mapped->mapping, FILE_MAP_READ, 0, 0, 0));
    if (mapped->view == nullptr) return false;
    // With the high word, so that a 64-bit host's view of a file over 4 GiB is
    // measured whole; a 32-bit process cannot view such a file at all. A failed
    // query must not pass for a size of 4 GiB - 1 bytes over a shorter view.
    DWORD sizeHigh = 0;
    SetLastError(0);
    const DWORD sizeLow = GetFileSize(mapped->file, &sizeHigh);
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != 0) return false;
    mapped->size = static_cast<uint64_t>(sizeHigh) << 32 | sizeLow;
    return true;
}

void CloseMappedFile(MappedFile* mapped) {
    if (mapped->view != nullptr) UnmapViewOfFile(mapped->view);
    if (mapped->mapping != nullptr) CloseHandle(mapped->mapping);
    if (mapped->file != INVALID_HANDLE_VALUE) CloseHandle(mapped->file);
    mapped->view = nullptr;
    mapped->mapping = nullptr;
    mapped->file = INVALID_HANDLE_VALUE;
}
