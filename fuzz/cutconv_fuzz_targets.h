// The bodies of cutconv's own fuzz targets: the readers of untrusted input
// that the converter has besides libcutload. Shared by the libFuzzer entry
// points and the replay test in tests/cutconv, like fuzz_targets.h.
//
// Each body copies the input into a heap block of exactly its size, reads it
// under every tone rule, and checks what must hold for every picture that
// reads: its size fits CUT, the bits beyond the width are clear, and it comes
// back the same through PNG and PBM. Null when all held, else what broke.
#ifndef FUZZ_CUTCONV_FUZZ_TARGETS_H
#define FUZZ_CUTCONV_FUZZ_TARGETS_H

#include <cstddef>
#include <cstdint>

// PBM, PGM, PPM and PAM through the netpbm reader.
const char* FuzzCutconvNetpbm(const uint8_t* data, size_t size);

// PNG through libpng, with the limits cutconv sets.
const char* FuzzCutconvPng(const uint8_t* data, size_t size);

// 1-bit PNG through cutconv's own reader against libpng: what the reader
// takes, libpng must read to the same picture; what it leaves, libpng must
// read the same after the bytes it took as from the start.
const char* FuzzCutconvBilevelPng(const uint8_t* data, size_t size);

// BMP through cutconv's reader.
const char* FuzzCutconvBmp(const uint8_t* data, size_t size);

#endif
