// Which code expands records and XORs rows: chosen once per decode from what
// the CPU offers, or named by the tests and the benchmarks to reach each one.
#ifndef CUT_ROW_CODE_PATH_H
#define CUT_ROW_CODE_PATH_H

enum class RowCodePath {
    kPlain,  // ExpandRowRecord and ApplyRowDifference, a byte and a bit at a time
    kTable,  // 8 bytes per flag byte from tables, in plain integer code: any CPU
    kSsse3,  // 16 bytes per two flag bytes with byte shuffles: x86 CPUs with SSSE3
};

// The fastest path this CPU runs; the production decode uses it.
RowCodePath FastestRowCodePath();

// True when this CPU runs the path (kPlain and kTable run everywhere).
bool RowCodePathRuns(RowCodePath path);

// "plain", "table" or "ssse3".
const char* RowCodePathName(RowCodePath path);

#endif
