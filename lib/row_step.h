// The check of a caller's row step that the decode and the encode share.
#ifndef LIB_ROW_STEP_H
#define LIB_ROW_STEP_H

#include <cstddef>
#include <cstdint>

namespace cutload::lib {

// True when rows of rowBytes bytes, height of them, `step` bytes apart, fit
// the step, and the last row's address is one that can be formed:
// (height - 1) x |step| + row bytes within PTRDIFF_MAX.
inline bool RowStepFits(ptrdiff_t step, size_t rowBytes, uint32_t height) {
    // Through the unsigned type, so that the most negative step has a magnitude too.
    const size_t magnitude = step < 0 ? size_t{0} - static_cast<size_t>(step) : static_cast<size_t>(step);
    if (magnitude < rowBytes) return false;
    const size_t reach = static_cast<size_t>(PTRDIFF_MAX) - rowBytes;
    return height <= 1 || magnitude <= reach / (height - 1);
}

}  // namespace cutload::lib

#endif
