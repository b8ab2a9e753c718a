// Times the real plug-in DLL's GetPicture under Windows (or Wine) on the
// benchmark pictures, from memory and from a file, beside the floor: a
// movable LocalAlloc block of the same size, locked, filled and freed, and the
// streaming floor (the input read once, the output written once into such a
// block). Every row code path of the core this CPU runs and the reference
// decoder, compiled into this program, run beside them. Every case runs once per round, round after
// round, and the median of each is printed with its ratio to the floor.
//
//   cutload_bench_dll <plugin path> [rounds]
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "cut/cut_decode.h"
#include "cut/cut_format.h"
#include "dib/dib_layout.h"
#include "tests/support/reference_decoder.h"

namespace {

using namespace cutload::core;

// `buffer` has two meanings here: with flags 1 it is CUT data of `length` bytes, with flags 0 it
// is a file name and `length` is passed as 0. A result of 0 is success, and the caller frees both
// blocks with LocalFree.
typedef int(__stdcall* GetPictureFunction)(LPCSTR buffer, LONG_PTR length, unsigned flags,
                                           HLOCAL* info, HLOCAL* bits, FARPROC progress,
                                           LONG_PTR data);
// Answers 1 for a picture it accepts, unlike the other two exports, where 0 is success.
typedef int(__stdcall* IsSupportedFunction)(LPCSTR name, const void* head);
// The host's record: 26 bytes in 32-bit hosts, 32 in 64-bit ones; room for either.
typedef int(__stdcall* GetPictureInfoFunction)(LPCSTR buffer, LONG_PTR length, unsigned flags, void* info);

// The pointers lead into the loaded module, so they are valid only until main's FreeLibrary.
struct Plugin {
    GetPictureFunction getPicture;
    IsSupportedFunction isSupported;
    GetPictureInfoFunction getPictureInfo;
};

// The kinds fall into two groups. The two floors and the two plain file cases decode nothing and
// report the expected checksum, so they pass main's check whenever their system calls succeed. The
// others produce a picture whose checksum has to match the reference decoder's. A new kind needs a
// branch in RunCase and an entry in main's list.
enum class CaseKind {
    kFloor,
    kStreamingFloor,
    kFileView,
    kFileRead,
    kDllMemory,
    kDllFile,
    kHostSequence,
    kCorePath,
    kReference
};

struct Case {
    CaseKind kind;
    std::string label;
    // Cases of another kind carry kTable merely to fill the field; RunCase reads it for kCorePath
    // alone.
    RowCodePath path;  // kCorePath: which one
    // One time per round, in order until the report's nth_element rearranges them.
    std::vector<double> microseconds;
};

struct PictureRun {
    BenchPicture picture;
    std::string file;        // the picture written to a temporary file
    // Taken from the reference decoder's output in main, before any case runs.
    uint64_t expectedChecksum;
    std::vector<Case> cases;
};

// Readings have no fixed origin; a duration is the difference of two of them.
double Now(double ticksPerMicrosecond) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / ticksPerMicrosecond;
}

// Fails on a short write as well as on an error, so that the file cases never run on a truncated
// picture. An existing file of that name is overwritten.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return wrote && written == bytes.size();
}

// The checksum of a bits block, or 0 when there is none; frees both blocks.
uint64_t TakeResult(HLOCAL info, HLOCAL bits, size_t size) {
    // Stays 0 when there is no block or it cannot be locked. The caller then sees a mismatch with
    // the expected checksum, so no separate error is needed.
    uint64_t sum = 0;
    if (bits != nullptr) {
        // A movable block is known by its handle, not by an address; LocalLock gives the pointer
        // to read through.
        const uint8_t* bytes = static_cast<const uint8_t*>(LocalLock(bits));
        if (bytes != nullptr) sum = BenchChecksum(bytes, size);
        LocalUnlock(bits);
        LocalFree(bits);
    }
    if (info != nullptr) LocalFree(info);
    return sum;
}

// Runs one case once; with `checksum`, also reports the picture it gave.
bool RunCase(const Case& c, const Plugin& plugin, const PictureRun& run, uint64_t* checksum) {
    const GetPictureFunction getPicture = plugin.getPicture;
    const std::vector<uint8_t>& data = run.picture.cut;
    const size_t size = BenchOutputBytes(run.picture);
    // Kept by itself because kHostSequence later falls into the branch of the two DLL cases, which
    // has to tell the three kinds apart.
    const CaseKind kind = c.kind;
    switch (kind) {
        case CaseKind::kFloor:
        case CaseKind::kStreamingFloor: {
            // The same kind of allocation is made in the kCorePath branch, so its cost is on both
            // sides of that ratio.
            HLOCAL block = LocalAlloc(LMEM_MOVEABLE, size);
            uint8_t* bytes = static_cast<uint8_t*>(LocalLock(block));
            if (bytes == nullptr) return false;
            if (kind == CaseKind::kFloor) {
                // Writing every byte makes the system back the whole block with real pages.
                // Allocation alone could leave that cost out and make the floor too low.
                std::memset(bytes, 0, size);
            } else {
                StreamInputToOutput(data.data(), data.size(), bytes, size);
            }
            if (checksum) *checksum = run.expectedChecksum;  // nothing decoded to compare
            LocalUnlock(block);
            LocalFree(block);
            return true;
        }
        case CaseKind::kFileView: {
            // What file input adds before any decode: the file opened, mapped
            // and viewed as GetPicture does it, every page of it read once,
            // and all released again.
            const HANDLE file = CreateFileA(run.file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return false;
            // Zero for both size halves maps the file at its current length.
            const HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
            const uint8_t* view =
                mapping ? static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : nullptr;
            const DWORD fileSize = GetFileSize(file, nullptr);
            unsigned touched = 0;
            // One byte from each 4096-byte page is enough to bring the page in. A file of 10,000
            // bytes is read at offsets 0, 4096 and 8192.
            for (DWORD at = 0; view != nullptr && at < fileSize; at += 4096) touched += view[at];
            if (view != nullptr) UnmapViewOfFile(view);
            if (mapping != nullptr) CloseHandle(mapping);
            CloseHandle(file);
            if (checksum) *checksum = run.expectedChecksum;  // nothing decoded to compare
            // Using the sum in the result gives the page reads a use, so that they are not simply
            // dropped as dead code. The comparison itself cannot fail: a 32-bit file size allows
            // at most 1,048,576 pages, and at 255 each the sum stays below 268 million.
            return view != nullptr && touched != 0xFFFFFFFFu;
        }
        case CaseKind::kFileRead: {
            // What a read of the file costs instead: opened, read whole into
            // a block, released again.
            const HANDLE file = CreateFileA(run.file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return false;
            const DWORD fileSize = GetFileSize(file, nullptr);
            HLOCAL block = LocalAlloc(LMEM_MOVEABLE, fileSize);
            void* bytes = block ? LocalLock(block) : nullptr;
            DWORD bytesRead = 0;
            // A failed allocation or lock skips the read and leaves the result false, while the
            // cleanup below still runs.
            const BOOL read = bytes != nullptr && ReadFile(file, bytes, fileSize, &bytesRead, nullptr);
            if (block != nullptr) {
                LocalUnlock(block);
                LocalFree(block);
            }
            CloseHandle(file);
            if (checksum) *checksum = run.expectedChecksum;  // nothing decoded to compare
            // ReadFile can succeed with fewer bytes than asked for, so the count is checked too.
            return read && bytesRead == fileSize;
        }
        case CaseKind::kHostSequence: {
            // A viewer opening the file: is it ours, how large is it, then the picture.
            unsigned char record[64];
            // The head comes from the data already in memory, so this sequence does not include a
            // viewer's own read of the file's start. The info call gets the file name with length
            // 0 and flags 0, as the file decode does.
            if (plugin.isSupported(run.file.c_str(), data.data()) != 1 ||
                plugin.getPictureInfo(run.file.c_str(), 0, 0, record) != 0)
                return false;
            [[fallthrough]];  // then the picture itself
        }
        case CaseKind::kDllMemory:
        case CaseKind::kDllFile: {
            HLOCAL info = nullptr, bits = nullptr;
            // Only kDllMemory passes the data itself. kDllFile and the fallen-through
            // kHostSequence both take the second call, with the file's name.
            const int result =
                kind == CaseKind::kDllMemory
                    ? getPicture(reinterpret_cast<LPCSTR>(data.data()), static_cast<LONG_PTR>(data.size()),
                                 1, &info, &bits, nullptr, 0)
                    : getPicture(run.file.c_str(), 0, 0, &info, &bits, nullptr, 0);
            // Exactly one of the two branches frees the blocks: TakeResult does it after the
            // checksum, the other does it at once. In the timed rounds the release is therefore
            // measured and the checksum is not.
            if (checksum) {
                *checksum = TakeResult(info, bits, size);
            } else {
                if (bits != nullptr) LocalFree(bits);
                if (info != nullptr) LocalFree(info);
            }
            return result == 0;
        }
        case CaseKind::kCorePath: {
            const RowCodePath path = c.path;
            const CutHeader header = ReadCutHeader(data.data());
            // Allocated inside the timed span, so that a core path pays for its output memory as
            // the floor does.
            HLOCAL block = LocalAlloc(LMEM_MOVEABLE, size);
            uint8_t* bits = static_cast<uint8_t*>(LocalLock(block));
            if (bits == nullptr) return false;
            // Bottom-up, as the plug-in places the rows (the pictures have no pad bytes).
            const size_t stride = DibStride(header.width);
            // The first decoded row goes to the last stride of the block, and the negative stride
            // then steps towards its start. With 3 rows and a stride of 4 bytes, they land at
            // offsets 8, 4 and 0. Passing the start of the block with this stride would write in
            // front of it.
            const bool decoded =
                DecodeCutRowsUsing(path, data.data() + kCutRecordsOffset, data.data() + data.size(), header,
                                   bits + (header.height - 1) * stride, -static_cast<ptrdiff_t>(stride), nullptr);
            // Computed even when decoding failed; the false result still makes main reject the
            // case.
            if (checksum) *checksum = BenchChecksum(bits, size);
            LocalUnlock(block);
            LocalFree(block);
            return decoded;
        }
        case CaseKind::kReference: {
            // The output goes into a vector rather than a LocalAlloc block, so this case's
            // allocation cost is not quite the one the floor measures.
            std::vector<uint8_t> bits;
            uint32_t width = 0, height = 0;
            const int result = ReferenceDecodeCut(data.data(), data.size(), &width, &height, &bits);
            if (checksum) *checksum = BenchChecksum(bits.data(), bits.size());
            return result == 0;
        }
    }
    // Reached only by a value outside the enumeration, since every branch above returns or falls
    // through to one that does.
    return false;
}

}  // namespace

// Prepares each picture and checks every case on it, then runs the timed rounds, then reports.
// Nothing is timed unless all the checks pass. Returns 2 for missing arguments, 1 when loading or
// a check fails, otherwise 0.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <plugin path> [rounds]\n", argv[0]);
        return 2;
    }
    // Zero, negative or non-numeric text becomes 1 round, which keeps the medians' vectors from
    // being empty.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 61;
    HMODULE module = LoadLibraryA(argv[1]);
    // Gives null for a module that did not load as well as for an export it lacks, so a single
    // test below covers both.
    const auto entry = [module](const char* name) {
        return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
    };
    const Plugin plugin = {reinterpret_cast<GetPictureFunction>(entry("GetPicture")),
                           reinterpret_cast<IsSupportedFunction>(entry("IsSupported")),
                           reinterpret_cast<GetPictureInfoFunction>(entry("GetPictureInfo"))};
    if (plugin.getPicture == nullptr || plugin.isSupported == nullptr || plugin.getPictureInfo == nullptr) {
        std::fprintf(stderr, "cannot load the exports of %s\n", argv[1]);
        return 1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Ticks a second divided by a million: a frequency of 10,000,000 gives 10 ticks a microsecond.
    const double ticksPerMicrosecond = static_cast<double>(frequency.QuadPart) / 1e6;
    char temporary[MAX_PATH];
    GetTempPathA(MAX_PATH, temporary);

    std::vector<PictureRun> runs;
    for (BenchPictureKind kind : {BenchPictureKind::kDense, BenchPictureKind::kSparse, BenchPictureKind::kSmall}) {
        PictureRun run{MakeBenchPicture(kind), "", 0, {}};
        run.file = std::string(temporary) + "cutload-bench-" + run.picture.name + ".cut";
        std::vector<uint8_t> bits;
        uint32_t width = 0, height = 0;
        // The reference decode comes from memory, so it needs only the data, but the file has to
        // exist before the file cases are checked below.
        if (run.picture.cut.empty() || !WriteWholeFile(run.file, run.picture.cut) ||
            ReferenceDecodeCut(run.picture.cut.data(), run.picture.cut.size(), &width, &height, &bits) != 0) {
            std::fprintf(stderr, "cannot make the %s picture\n", run.picture.name);
            return 1;
        }
        run.expectedChecksum = BenchChecksum(bits.data(), bits.size());
        run.cases = {{CaseKind::kFloor, "allocate+fill (LocalAlloc+LocalLock+memset)", RowCodePath::kTable, {}},
                     {CaseKind::kStreamingFloor, "streaming floor (read input, write output)", RowCodePath::kTable, {}},
                     {CaseKind::kFileView, "open+map+view+read+close the file, no decode", RowCodePath::kTable, {}},
                     {CaseKind::kFileRead, "open+read into a block+close, no decode", RowCodePath::kTable, {}},
                     {CaseKind::kDllMemory, "GetPicture, DLL, memory input", RowCodePath::kTable, {}},
                     {CaseKind::kDllFile, "GetPicture, DLL, file input", RowCodePath::kTable, {}},
                     {CaseKind::kHostSequence, "IsSupported+GetPictureInfo+GetPicture, file", RowCodePath::kTable, {}}};
        for (RowCodePath path : kEveryRowCodePath) {
            // A path this CPU does not support is left out entirely, as running its instructions
            // would end the program.
            if (RowCodePathRuns(path))
                run.cases.push_back({CaseKind::kCorePath, std::string("core, ") + RowCodePathName(path) + " path", path, {}});
        }
        run.cases.push_back({CaseKind::kReference, "reference decoder", RowCodePath::kTable, {}});
        // Besides checking the pictures, this runs each case once before the timing, so costs that
        // arise only on a first call are less likely to land in the samples.
        for (const Case& c : run.cases) {  // each must give the reference's picture
            uint64_t checksum = 0;
            // Both tests are needed: a decoder could report success with wrong pixels, or failure
            // after writing the right ones.
            if (!RunCase(c, plugin, run, &checksum) || checksum != run.expectedChecksum) {
                std::fprintf(stderr, "%s: %s gave a wrong picture\n", run.picture.name, c.label.c_str());
                return 1;
            }
        }
        runs.push_back(std::move(run));
    }

    // Each round visits every picture and case, so a spell of load or a change in clock speed
    // touches all of them alike instead of one case's whole series.
    for (int round = 0; round < rounds; ++round) {
        for (PictureRun& run : runs) {
            for (Case& c : run.cases) {
                const double start = Now(ticksPerMicrosecond);
                // The null checksum keeps hashing out of the measured time. The result is not
                // looked at here, the same call having passed the check before.
                RunCase(c, plugin, run, nullptr);
                // The duration is worked out before push_back is entered, so the vector's growth
                // is not counted.
                c.microseconds.push_back(Now(ticksPerMicrosecond) - start);
            }
        }
    }

    std::printf("%d-bit DLL %s, medians of %d rounds as ratios to allocate+fill of the same output"
                " bytes and to the streaming floor (fastest row code path here: %s)\n",
                static_cast<int>(sizeof(void*) * 8), argv[1], rounds, RowCodePathName(FastestRowCodePath()));
    for (PictureRun& run : runs) {
        std::printf("  %s picture, %u x %u (%u bytes of CUT data, %u output bytes):\n", run.picture.name,
                    run.picture.width, run.picture.height, static_cast<unsigned>(run.picture.cut.size()),
                    static_cast<unsigned>(BenchOutputBytes(run.picture)));
        // Both floors have to be known before any ratio can be printed, hence one pass over the
        // cases for the medians and a second for the lines.
        double floor = 0, streaming = 0;
        std::vector<double> medians;
        for (Case& c : run.cases) {
            std::vector<double>& times = c.microseconds;
            // Puts the middle element in its place without a full sort: index 30 of 61. It
            // reorders the stored times, which is harmless as their round order is not used.
            std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
            medians.push_back(times[times.size() / 2]);
            if (c.kind == CaseKind::kFloor) floor = medians.back();
            if (c.kind == CaseKind::kStreamingFloor) streaming = medians.back();
        }
        // medians[i] belongs to cases[i], both having been filled in the same order. A case at 500
        // us beside a fill of 100 us and a streaming floor of 250 us prints 5.00x and 2.00x.
        for (size_t i = 0; i < run.cases.size(); ++i) {
            std::printf("    %-46s %10.1f us  %6.2fx allocate+fill  %6.2fx streaming\n", run.cases[i].label.c_str(),
                        medians[i], medians[i] / floor, medians[i] / streaming);
        }
        DeleteFileA(run.file.c_str());
    }
    // Comes after the last call through `plugin`, whose pointers are dead from here on.
    FreeLibrary(module);
    return 0;
}
