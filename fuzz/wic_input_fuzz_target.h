// The body of the WIC decoder's input fuzz target (wic/input), shared by the
// libFuzzer entry point and the native replay test.
//
// The input is an 8-byte control block, then CUT data:
//   byte 0  the source: bits 0-1 the size it says (0 exact, 1 none, 2 half,
//           3 twice and 100 more); bits 2-7 n: each read hands over at most
//           7n + 1 bytes (n = 0: all that is asked)
//   byte 1  0, or the source's reads fail from byte 37 (k - 1) on
//   bytes 2-5  the rectangle's x, y, width, height, each a byte taken
//           modulo (picture side + 2), less 1 for x and y
//   byte 6  bits 0-1 the flips; bits 2-4 the stride's slack (0 to 7 bytes,
//           7 meaning one byte short); bits 5-7 the buffer's (7: one short)
//   byte 7  not read: room for the mutator
// It returns null when every promise held, else the broken one.
#ifndef FUZZ_WIC_INPUT_FUZZ_TARGET_H
#define FUZZ_WIC_INPUT_FUZZ_TARGET_H

#include <cstddef>
#include <cstdint>

constexpr size_t kWicInputControlBytes = 8;

// LoadPicture from a source of those properties: the reference decoder's
// status and rows for the bytes the picture can reach, the source's own
// failure code when a read it needed failed, never a byte asked past the
// reach, no block longer than it; then CheckPixelCopy and, when it accepts,
// CopyPixelRectangle into a buffer of exactly the size given: the flipped
// reference's pixels, bits past the width 0, the stride's slack untouched.
const char* FuzzWicInput(const uint8_t* data, size_t size);

#endif
