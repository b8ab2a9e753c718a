#include "picture/input_source.h"

#include "cutload.h"

InputSource MakeInputSource(const void* buffer, NameEncoding encoding, LONG_PTR length,
                            unsigned flags) {
    InputSource input;
    input.isFile = (flags & 7u) == 0;
    input.buffer = buffer;
    input.encoding = encoding;
    input.length = length;
    return input;
}

ByteRange MemoryRange(const InputSource& input) {
    const size_t size = input.length < 0 ? 0 : static_cast<size_t>(input.length);
    return {static_cast<const uint8_t*>(input.buffer), size};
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

bool SeekInputFile(HANDLE file, uint64_t offset) {
    LONG offsetHigh = static_cast<LONG>(offset >> 32);
    SetLastError(0);
    const DWORD offsetLow =
        SetFilePointer(file, static_cast<LONG>(static_cast<uint32_t>(offset)), &offsetHigh, FILE_BEGIN);
    return offsetLow != INVALID_SET_FILE_POINTER || GetLastError() == 0;
}

PictureWindow::~PictureWindow() {
    if (blockBytes_ != nullptr) LocalUnlock(block_);
    if (block_ != nullptr) LocalFree(block_);
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

WindowResult PictureWindow::Open(const InputSource& input) {
    file_ = OpenInputFile(input, FILE_ATTRIBUTE_NORMAL);
    if (file_ == INVALID_HANDLE_VALUE) return WindowResult::kCannotView;
    // With the high word: files of 4 GiB and more are measured whole. A failed
    // query must not pass for a size of 4 GiB - 1 bytes.
    DWORD sizeHigh = 0;
    SetLastError(0);
    const DWORD sizeLow = GetFileSize(file_, &sizeHigh);
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != 0) return WindowResult::kCannotView;
    const uint64_t fileSize = static_cast<uint64_t>(sizeHigh) << 32 | sizeLow;
    // An empty file cannot be viewed, as it never could be mapped: hosts get 5, not 8.
    if (fileSize == 0) return WindowResult::kCannotView;

    if (input.length < 0 || static_cast<uint64_t>(input.length) > fileSize) return WindowResult::kBadOffset;
    const uint64_t offset = static_cast<uint64_t>(input.length);
    const uint64_t left = fileSize - offset;
    const size_t dataSize = static_cast<size_t>(left < CUTLOAD_MAX_DATA_SIZE ? left : CUTLOAD_MAX_DATA_SIZE);
    // Too short to be a picture: nothing to read or view.
    if (dataSize < CUTLOAD_MIN_DATA_SIZE) return WindowResult::kBadOffset;
    if (dataSize <= kReadWindowUpTo) {
        block_ = LocalAlloc(LMEM_MOVEABLE, dataSize);
        blockBytes_ = block_ == nullptr ? nullptr : LocalLock(block_);
        if (blockBytes_ != nullptr) return Read(offset, dataSize);
    }
    return View(offset, dataSize);
}

WindowResult PictureWindow::Read(uint64_t offset, size_t size) {
    if (!SeekInputFile(file_, offset)) return WindowResult::kCannotView;
    DWORD bytesRead = 0;
    if (!ReadFile(file_, blockBytes_, static_cast<DWORD>(size), &bytesRead, nullptr))
        return WindowResult::kCannotView;
    // A file cut short since it was measured holds what was read.
    if (bytesRead < CUTLOAD_MIN_DATA_SIZE) return WindowResult::kBadOffset;
    data_.start = static_cast<const uint8_t*>(blockBytes_);
    data_.size = bytesRead < size ? bytesRead : size;
    return WindowResult::kReady;
}

WindowResult PictureWindow::View(uint64_t offset, size_t size) {
    // The mapping covers the whole file; only the view is cut down to the window.
    mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_ == nullptr) return WindowResult::kCannotView;
    // Views start at a multiple of the allocation granularity (a power of two).
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uint64_t granularity = system.dwAllocationGranularity == 0 ? 1 : system.dwAllocationGranularity;
    const uint64_t viewStart = offset - offset % granularity;
    const size_t lead = static_cast<size_t>(offset - viewStart);
    view_ = MapViewOfFile(mapping_, FILE_MAP_READ, static_cast<DWORD>(viewStart >> 32),
                          static_cast<DWORD>(viewStart), static_cast<SIZE_T>(lead + size));
    if (view_ == nullptr) return WindowResult::kCannotView;
    data_.start = static_cast<const uint8_t*>(view_) + lead;
    data_.size = size;
    return WindowResult::kReady;
}
