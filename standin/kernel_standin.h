// A small stand-in, for native builds, of the Windows kernel services the
// plug-in uses: movable local-memory blocks, file open/size/seek/read, and
// read-only file mappings and views. The names, types and results follow the
// Windows API as far as the plug-in relies on them, so the plug-in's own code
// builds unchanged on Linux, under the sanitizers and the fuzzers.
#ifndef STANDIN_KERNEL_STANDIN_H
#define STANDIN_KERNEL_STANDIN_H

#include <cstddef>
#include <cstdint>

typedef void* HANDLE;
typedef HANDLE HLOCAL;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef unsigned int UINT;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef char16_t WCHAR;  // UTF-16, as on Windows
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;

#define WINAPI
#define TRUE 1
#define FALSE 0
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LMEM_LOCKCOUNT = 0x00FF;
constexpr UINT LMEM_INVALID_HANDLE = 0x8000;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001u;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD FILE_MAP_READ = 0x0004;

// What the plug-in asks of the system: the granularity at which views start.
struct SYSTEM_INFO {
    DWORD dwPageSize;
    DWORD dwAllocationGranularity;
};

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
LPVOID LocalLock(HLOCAL block);     // null for a block of 0 bytes, as on Windows
BOOL LocalUnlock(HLOCAL block);     // true while the block is still locked
HLOCAL LocalFree(HLOCAL block);     // null on success
SIZE_T LocalSize(HLOCAL block);
UINT LocalFlags(HLOCAL block);      // the lock count in LMEM_LOCKCOUNT

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD attributes, HANDLE templateFile);
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD attributes, HANDLE templateFile);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, DWORD* bytesWritten, void* overlapped);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL CloseHandle(HANDLE object);
DWORD GetLastError();
void SetLastError(DWORD error);  // the stand-in sets it only where the plug-in reads it
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD maximumHigh,
                          DWORD maximumLow, LPCSTR name);  // null on failure
// A view of `bytes` (0: to the end) from an offset that is a multiple of the
// allocation granularity; null when it would reach past the end of the file.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID view);
void GetSystemInfo(SYSTEM_INFO* info);  // 4 KiB pages, views at multiples of 64 KiB, as on Windows

#endif
