#include "cut/row_decoders.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define CUT_HAVE_X86 1
#else
#define CUT_HAVE_X86 0
#endif

namespace {

constexpr int kAsked = 1, kSsse3 = 2, kPopcnt = 4;

int AskTheCpu() {
    int features = kAsked;
#if CUT_HAVE_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        if (ecx & bit_SSSE3) features |= kSsse3;
        if (ecx & bit_POPCNT) features |= kPopcnt;
    }
#endif
    return features;
}

// 0 until the CPU has been asked; every thread that asks gets the same answer,
// so racing first calls only repeat the question (CPUID traps in some VMs).
std::atomic<int> knownFeatures{0};

int CpuFeatures() {
    int known = knownFeatures.load(std::memory_order_relaxed);
    if (known == 0) {
        known = AskTheCpu();
        knownFeatures.store(known, std::memory_order_relaxed);
    }
    return known;
}

}  // namespace

bool CpuHasPopcnt() { return (CpuFeatures() & kPopcnt) != 0; }

RowCodePath FastestRowCodePath() {
#if defined(__wasm_simd128__)
    return RowCodePath::kSimd128;  // a build for WebAssembly SIMD runs only where it validates
#endif
    return (CpuFeatures() & kSsse3) != 0 ? RowCodePath::kSsse3 : RowCodePath::kTable;
}

bool RowCodePathRuns(RowCodePath path) {
    return path != RowCodePath::kSsse3 || FastestRowCodePath() == RowCodePath::kSsse3;
}

const char* RowCodePathName(RowCodePath path) {
    switch (path) {
        case RowCodePath::kPlain: return "plain";
        case RowCodePath::kTable: return "table";
        case RowCodePath::kSsse3: return "ssse3";
        case RowCodePath::kSimd128: return "simd128";
    }
    return "unknown";
}

RowCode RowCodeOf(RowCodePath path) {
    if (!RowCodePathRuns(path)) path = RowCodePath::kTable;
    const SetBitCounter fastCount = CpuHasPopcnt() ? CountSetBitsWithPopcnt : CountSetBits;
    switch (path) {
        case RowCodePath::kPlain: return {DecodeRowPlain, nullptr, CountSetBits};
        case RowCodePath::kSsse3: return {DecodeRowWithSsse3, CopyRowWithSsse3, fastCount};
        case RowCodePath::kSimd128: return {DecodeRowWithSimd128, CopyRowWithSimd128, CountSetBitsWithSimd128};
        case RowCodePath::kTable: break;
    }
    return {DecodeRowWithTable, CopyRowWithTable, fastCount};
}
