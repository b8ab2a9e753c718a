// Times a WIC client's whole decode of the benchmark pictures through the
// registered CUT decoder (CreateDecoderFromFilename, GetFrame, CopyPixels
// into a buffer of its own) beside the plug-in's GetPicture with memory
// input, under Windows (or Wine). Both run once per round, round after
// round; the medians are printed with the ratio of WIC to the plug-in, whose
// goal is at most 1.3.
//
//   cutload_bench_wic <plugin path> [rounds]
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "cutload.h"

namespace {

// The calling contract the two callers here rely on: flags 1 means `buffer` points to CUT data of
// `length` bytes, a result of 0 means success, and the info and bits blocks become the caller's to
// release with LocalFree. The __stdcall matters in a 32-bit build, where a mismatched convention
// would unbalance the stack.
typedef int(__stdcall* GetPictureFunction)(LPCSTR buffer, LONG_PTR length, unsigned flags, HLOCAL* info,
                                           HLOCAL* bits, FARPROC progress, LONG_PTR data);

// Applied to each picture's pair of medians in the report. Missing it changes the last printed
// line but not the exit code.
constexpr double kGoal = 1.3;

// A reading in microseconds from an arbitrary origin, so only the difference of two readings means
// anything. At 10 ticks a microsecond, 25 ticks apart gives 2.5.
double Now(double ticksPerMicrosecond) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / ticksPerMicrosecond;
}

// Replaces a file that an earlier run left behind. The size goes through a DWORD, so the data must
// stay below 4 GiB; a short write counts as failure.
bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return wrote && written == bytes.size();
}

// The plug-in's decode from memory; with `checksum`, the checksum of its
// bits block (bottom-up rows).
bool PluginDecode(GetPictureFunction getPicture, const BenchPicture& picture, uint64_t* checksum) {
    HLOCAL info = nullptr, bits = nullptr;
    const int result = getPicture(reinterpret_cast<LPCSTR>(picture.cut.data()),
                                  static_cast<LONG_PTR>(picture.cut.size()), 1, &info, &bits, nullptr, 0);
    if (result == 0 && bits != nullptr && checksum != nullptr) {
        const uint8_t* bytes = static_cast<const uint8_t*>(LocalLock(bits));
        // When the block cannot be locked, the caller's sum keeps its initial 0, which main takes
        // as no picture.
        if (bytes != nullptr) *checksum = BenchChecksum(bytes, BenchOutputBytes(picture));
        LocalUnlock(bits);
    }
    // Both blocks are released whatever the result was. This also runs inside the timed span, so
    // the plug-in's figure includes giving the memory back.
    if (bits != nullptr) LocalFree(bits);
    if (info != nullptr) LocalFree(info);
    return result == 0;
}

// A WIC client's decode of the file; with `checksum`, the checksum of its
// rows (top-down, as the picture's own rows); with `copyTime`, how long the
// CopyPixels took.
bool WicDecode(IWICImagingFactory* factory, const std::wstring& path, const BenchPicture& picture,
               uint64_t* checksum, double ticksPerMicrosecond = 0, double* copyTime = nullptr) {
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    // One bit a pixel, rounded up to whole bytes with no further row padding: 2048 pixels give 256
    // bytes, 10 pixels give 2. The checksum can therefore be compared with the one of the
    // picture's own rows.
    const UINT stride = (picture.width + 7) / 8;
    const UINT size = stride * picture.height;
    // Allocated anew on each call and inside the caller's timed span, so the cost of a client's
    // fresh buffer is part of WIC's time.
    BYTE* pixels = static_cast<BYTE*>(std::malloc(size));
    // From here each step runs only if `result` still holds success, so any failure falls through
    // to the one cleanup at the end.
    HRESULT result = pixels != nullptr ? S_OK : E_OUTOFMEMORY;
    if (SUCCEEDED(result))
        result = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                    &decoder);
    if (SUCCEEDED(result)) result = decoder->GetFrame(0, &frame);
    // Only CopyPixels lies between the two clock readings. If an earlier step failed, nothing is
    // copied and the time comes out near zero.
    const double start = copyTime != nullptr ? Now(ticksPerMicrosecond) : 0;
    if (SUCCEEDED(result)) result = frame->CopyPixels(nullptr, stride, size, pixels);
    if (copyTime != nullptr) *copyTime = Now(ticksPerMicrosecond) - start;
    const bool done = SUCCEEDED(result);
    // A non-null `checksum` marks the check before the timing; in the timed rounds a failure
    // prints nothing, as console output would distort the times.
    if (!done && checksum != nullptr) std::fprintf(stderr, "WIC's decode failed: 0x%08lx\n", static_cast<unsigned long>(result));
    if (done && checksum != nullptr) *checksum = BenchChecksum(pixels, size);
    if (frame != nullptr) frame->Release();
    if (decoder != nullptr) decoder->Release();
    std::free(pixels);
    return done;
}

// What every WIC decode costs whatever the picture: the file opened, the
// decoders WIC knows asked in turn, ours made by COM and initialized, for a
// picture of 8 x 1 pixels in 64 bytes.
bool WicOpenTiny(IWICImagingFactory* factory, const std::wstring& path) {
    IWICBitmapDecoder* decoder = nullptr;
    // Stops once the decoder exists, without asking for a frame, so no pixel is decoded. The
    // release below still falls within the time main takes.
    const bool done = SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                                  WICDecodeMetadataCacheOnDemand, &decoder));
    if (decoder != nullptr) decoder->Release();
    return done;
}

// Takes the times by value because nth_element reorders them. With 61 times it returns the one at
// index 30, the true middle; with 4 it returns index 2, the upper of the middle two. The vector
// must not be empty, which main ensures by running at least one round.
double Median(std::vector<double> times) {
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

}  // namespace

// Checks every picture through both decoders first, then times them, then reports. Returns 2 for
// missing arguments, 1 when setup or a check fails, and 0 once the report is printed, whether or
// not the goal was met.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <plugin path> [rounds]\n", argv[0]);
        return 2;
    }
    // Text that is not a number reads as 0 and is raised to 1. The default is odd, so that the
    // median is a single middle sample.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 61;
    HMODULE plugin = LoadLibraryA(argv[1]);
    const auto getPicture =
        plugin ? reinterpret_cast<GetPictureFunction>(reinterpret_cast<void*>(GetProcAddress(plugin, "GetPicture")))
               : nullptr;
    if (getPicture == nullptr) {
        std::fprintf(stderr, "cannot load GetPicture from %s\n", argv[1]);
        return 1;
    }
    // COM has to be initialized on this thread before the factory can be created.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IWICImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory)))) {
        std::fprintf(stderr, "no WIC factory\n");
        return 1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double ticksPerMicrosecond = static_cast<double>(frequency.QuadPart) / 1e6;
    wchar_t temporary[MAX_PATH];
    // The path comes back ending in a backslash, so file names are appended to it directly.
    GetTempPathW(MAX_PATH, temporary);

    struct Run {
        BenchPicture picture;
        std::wstring file;
        // One entry per round in each. `copy` is a part of `wic`, not an addition to it.
        std::vector<double> plugin, wic, copy;
    };
    std::vector<uint8_t> tiny(CUTLOAD_MIN_DATA_SIZE, 0);
    std::copy_n("CUT_V", CUTLOAD_SIGNATURE_SIZE, tiny.begin());
    tiny[49] = 8;                          // 8 pixels wide
    tiny[51] = 1;                          // 1 row
    tiny[CUTLOAD_RECORDS_OFFSET] = 1;      // a record of length 1: the row above, all black
    const std::wstring tinyFile = std::wstring(temporary) + L"cutload-wic-bench-tiny.cut";
    std::vector<double> tinyTimes;
    // Opening the smallest picture first tells a missing registration apart from a decoder that
    // gives wrong pixels.
    if (!WriteWholeFile(tinyFile, tiny) || !WicOpenTiny(factory, tinyFile)) {
        std::fprintf(stderr, "WIC does not open a 64-byte CUT picture (is the decoder registered?)\n");
        return 1;
    }
    std::vector<Run> runs;
    for (BenchPictureKind kind : {BenchPictureKind::kDense, BenchPictureKind::kSparse}) {
        Run run{MakeBenchPicture(kind), L"", {}, {}, {}};
        const std::string name = run.picture.name;
        // Widens the name one char at a time, which is right for ASCII names only.
        run.file = std::wstring(temporary) + L"cutload-wic-bench-" + std::wstring(name.begin(), name.end()) + L".cut";
        uint64_t wicSum = 0, pluginSum = 0;
        // The order matters: the file has to be written before WIC can open it. WIC's sum is
        // compared with the picture's own rows, both being top-down. The plug-in's rows are
        // bottom-up, so its sum would differ from theirs even for a right picture, and only a sum
        // of 0 is refused.
        if (run.picture.cut.empty() || !WriteWholeFile(run.file, run.picture.cut) ||
            !WicDecode(factory, run.file, run.picture, &wicSum) ||
            !PluginDecode(getPicture, run.picture, &pluginSum) || pluginSum == 0 ||
            wicSum != BenchChecksum(run.picture.rows.data(), run.picture.rows.size())) {
            std::fprintf(stderr, "%s: WIC or the plug-in did not give the picture\n", run.picture.name);
            return 1;
        }
        runs.push_back(std::move(run));
    }
    // Alternating the decoders within a round spreads slow changes in clock speed or system load
    // over both, instead of charging them to whichever ran last.
    for (int round = 0; round < rounds; ++round) {
        for (Run& run : runs) {
            double start = Now(ticksPerMicrosecond);
            PluginDecode(getPicture, run.picture, nullptr);
            // The clock is read before push_back runs, so growing the vector is not part of the
            // sample.
            run.plugin.push_back(Now(ticksPerMicrosecond) - start);
            start = Now(ticksPerMicrosecond);
            double copy = 0;
            WicDecode(factory, run.file, run.picture, nullptr, ticksPerMicrosecond, &copy);
            run.wic.push_back(Now(ticksPerMicrosecond) - start);
            run.copy.push_back(copy);
        }
        const double start = Now(ticksPerMicrosecond);
        WicOpenTiny(factory, tinyFile);
        tinyTimes.push_back(Now(ticksPerMicrosecond) - start);
    }

    std::printf("%d-bit WIC decoder beside the plug-in %s, medians of %d rounds (goal: WIC at most %.1fx)\n",
                static_cast<int>(sizeof(void*) * 8), argv[1], rounds, kGoal);
    bool met = true;
    for (Run& run : runs) {
        const double byPlugin = Median(run.plugin), wic = Median(run.wic);
        std::printf("  %s picture (%u bytes of CUT data):\n", run.picture.name,
                    static_cast<unsigned>(run.picture.cut.size()));
        std::printf("    %-58s %10.1f us\n", "plug-in GetPicture, memory input", byPlugin);
        std::printf("    %-58s %10.1f us  %5.2fx\n", "WIC CreateDecoderFromFilename -> GetFrame -> CopyPixels", wic,
                    wic / byPlugin);
        std::printf("      %-56s %10.1f us\n", "of which CopyPixels into the client's new buffer", Median(run.copy));
        // One picture over the goal makes the whole result a miss. With a plug-in median of 1000
        // us, WIC may take up to 1300 us.
        met = met && wic <= kGoal * byPlugin;
        DeleteFileW(run.file.c_str());
    }
    std::printf("  %-60s %10.1f us\n", "WIC's cost of any decode: CreateDecoderFromFilename, 64 bytes",
                Median(tinyTimes));
    DeleteFileW(tinyFile.c_str());
    std::printf("  goal %s\n", met ? "met" : "NOT met");
    // The factory must go before CoUninitialize, which may unload the library its code lives in.
    factory->Release();
    CoUninitialize();
    FreeLibrary(plugin);
    return 0;
}
