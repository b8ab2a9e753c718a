// Which row code paths this CPU runs: asked once of CPUID (and, for AVX2 and
// AVX-512, of the operating system, which must save the 32-byte registers, and
// for AVX-512 the opmask and 64-byte registers too, on a switch).
#include <atomic>

#include "cut/cut_decode.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define CUT_HAVE_X86 1
#else
#define CUT_HAVE_X86 0
#endif

namespace cutload::core {

namespace {

constexpr int kAsked = 1, kSsse3 = 2, kAvx2 = 4, kAvx512 = 8;

#if CUT_HAVE_X86
// The register state the operating system saves (XCR0); only to be asked
// when CPUID says OSXSAVE. Bits 1 and 2: the SSE and the AVX registers; 5, 6
// and 7: the opmask registers, the upper halves of ZMM0-15, and ZMM16-31.
uint64_t SavedRegisterState() {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return static_cast<uint64_t>(high) << 32 | low;
}
#endif

int AskTheCpu() {
    int features = kAsked;
#if CUT_HAVE_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
    if (ecx & bit_SSSE3) features |= kSsse3;
    const uint64_t savedState = (ecx & bit_OSXSAVE) ? SavedRegisterState() : 0;
    const bool osSavesAvx = (ecx & bit_AVX) && (savedState & 0x06) == 0x06;
    unsigned eax7 = 0, ebx7 = 0, ecx7 = 0, edx7 = 0;
    if (!osSavesAvx || !__get_cpuid_count(7, 0, &eax7, &ebx7, &ecx7, &edx7) || !(ebx7 & bit_AVX2)) return features;
    features |= kAvx2;
#if !defined(_WIN32)
    // The Windows plug-ins keep AVX2. Under Wine their GetPicture of dense
    // pictures took longer with the AVX-512 path (1.24x to 1.38x allocate+fill,
    // against 1.14x to 1.24x, in paired runs), though the same row code called
    // from a benchmark in the same process took less; until that is
    // understood they do without it.
    const bool osSavesAvx512 = (savedState & 0xE6) == 0xE6;
    const unsigned avx512Ebx = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
    if (osSavesAvx512 && (ecx & bit_POPCNT) && (ebx7 & avx512Ebx) == avx512Ebx && (ecx7 & bit_AVX512VBMI2))
        features |= kAvx512;
#endif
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

bool RowCodePathRuns(RowCodePath path) {
    switch (path) {
        case RowCodePath::kTable: return true;
        case RowCodePath::kSsse3: return (CpuFeatures() & kSsse3) != 0;
        case RowCodePath::kAvx2: return (CpuFeatures() & kAvx2) != 0;
        case RowCodePath::kAvx512: return (CpuFeatures() & kAvx512) != 0;
        case RowCodePath::kSimd128: return true;  // its portable twin where there is no WebAssembly SIMD
    }
    return false;
}

RowCodePath FastestRowCodePath() {
#if defined(__wasm_simd128__)
    return RowCodePath::kSimd128;  // a build for WebAssembly SIMD runs only where it validates
#endif
    const int features = CpuFeatures();
    if (features & kAvx512) return RowCodePath::kAvx512;
    if (features & kAvx2) return RowCodePath::kAvx2;
    if (features & kSsse3) return RowCodePath::kSsse3;
    return RowCodePath::kTable;
}

const char* RowCodePathName(RowCodePath path) {
    switch (path) {
        case RowCodePath::kTable: return "table";
        case RowCodePath::kSsse3: return "ssse3";
        case RowCodePath::kAvx2: return "avx2";
        case RowCodePath::kAvx512: return "avx512";
        case RowCodePath::kSimd128: return "simd128";
    }
    return "unknown";
}

}  // namespace cutload::core
