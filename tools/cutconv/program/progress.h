// The progress line of a batch on a terminal.
#ifndef TOOLS_CUTCONV_PROGRAM_PROGRESS_H
#define TOOLS_CUTCONV_PROGRAM_PROGRESS_H

#include <cstddef>
#include <string>

// A batch shows its progress once it has run this long (and only on a terminal).
constexpr double kProgressDelaySeconds = 1.0;

// "[#######       ]  45%  900/2000  312 files/s  3 failed", at most
// `columns` - 1 characters, so that it never wraps: the bar takes what the
// figures leave, and disappears (then the figures are cut) on a narrow terminal.
std::string ProgressLine(size_t done, size_t total, size_t failed, double seconds, size_t columns);

// The width of the terminal on this descriptor; 80 when it does not say.
size_t TerminalColumns(int descriptor);

#endif
