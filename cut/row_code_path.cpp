#include "cut/row_decoders.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define CUT_HAVE_X86 1
#else
#define CUT_HAVE_X86 0
#endif

namespace {

bool CpuHasSsse3() {
#if CUT_HAVE_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_SSSE3) != 0;
#else
    return false;
#endif
}

// 0 until the CPU has been asked; every thread that asks gets the same answer,
// so racing first calls only repeat the question (CPUID traps in some VMs).
std::atomic<int> knownFastestPath{0};

}  // namespace

RowCodePath FastestRowCodePath() {
    int known = knownFastestPath.load(std::memory_order_relaxed);
    if (known == 0) {
        const RowCodePath fastest = CpuHasSsse3() ? RowCodePath::kSsse3 : RowCodePath::kTable;
        known = static_cast<int>(fastest) + 1;
        knownFastestPath.store(known, std::memory_order_relaxed);
    }
    return static_cast<RowCodePath>(known - 1);
}

bool RowCodePathRuns(RowCodePath path) {
    return path != RowCodePath::kSsse3 || FastestRowCodePath() == RowCodePath::kSsse3;
}

const char* RowCodePathName(RowCodePath path) {
    switch (path) {
        case RowCodePath::kPlain: return "plain";
        case RowCodePath::kTable: return "table";
        case RowCodePath::kSsse3: return "ssse3";
    }
    return "unknown";
}

RowCode RowCodeOf(RowCodePath path) {
    if (!RowCodePathRuns(path)) path = RowCodePath::kTable;
    switch (path) {
        case RowCodePath::kPlain: return {DecodeRowPlain, nullptr};
        case RowCodePath::kSsse3: return {DecodeRowWithSsse3, CopyRowWithSsse3};
        case RowCodePath::kTable: break;
    }
    return {DecodeRowWithTable, CopyRowWithTable};
}
