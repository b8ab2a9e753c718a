/*
 * Turns a batch's counts and elapsed time into one line of text, and finds the width that line may
 * take.
 */
#include "tools/cutconv/program/progress.h"

#include <sys/ioctl.h>

#include <cstdio>

namespace {
constexpr size_t kNarrowestBar = 10;  // fewer cells say nothing
}

std::string ProgressLine(size_t done, size_t total, size_t failed, double seconds, size_t columns) {
    // An empty batch counts as complete, which also avoids dividing by zero.
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char figures[128];
    std::snprintf(figures, sizeof figures, " %3u%%  %zu/%zu  %.0f files/s  %zu failed", percent, done, total, rate,
                  failed);
    std::string text = figures;
    const size_t room = columns > 0 ? columns - 1 : 0;
    if (room < text.size() + 2 + kNarrowestBar) return text.substr(0, room);
    // With 80 columns, 79 are usable; 38 characters of figures and two brackets leave 39 cells,
    // and 900 of 2000 fills 17.
    const size_t cells = room - text.size() - 2;
    const size_t filled = total == 0 ? cells : done * cells / total;
    return "[" + std::string(filled, '#') + std::string(cells - filled, ' ') + "]" + text;
}

size_t TerminalColumns(int descriptor) {
    struct winsize size;
    if (ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}
