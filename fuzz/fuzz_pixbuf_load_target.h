// The body of the gdk-pixbuf loader's fuzz target, shared by the libFuzzer
// entry (fuzz_gdk_pixbuf_load.cpp) and the replay test of the loader's tests.
//
// Input: one control byte, then the chunk sizes, then (for a size request)
// the size, then CUT data:
//   control & 0x0F  n, the number of chunk-size bytes; 0 hands the data over whole
//   control >> 4    0 keeps the picture's size, 1 asks for 0 x 0 (file
//                   info), 2 and more ask for the size in the next two bytes
//   chunk k of the data is (size byte k % n) + 1 bytes long
//   size bytes      width - 1, height - 1
// Every chunk is copied into a heap block of exactly its size, so that a read
// past the piece the loader was given is caught.
#ifndef FUZZ_FUZZ_PIXBUF_LOAD_TARGET_H
#define FUZZ_FUZZ_PIXBUF_LOAD_TARGET_H

#include <cstddef>
#include <cstdint>

// Loads the data through the module's incremental functions as gdk-pixbuf
// does, and checks: success exactly when libcutload decodes the data (for a
// 0 x 0 request: when it accepts the header), the error's message libcutload's
// own, at most one picture handed over and none on failure, at full size the
// decoded pixels, at another size the same pixels as when the data comes
// whole. The data is also loaded as a whole file (the module's load), which
// must succeed exactly when libcutload decodes it, with its rows or its
// message. Returns null when all held, else the broken promise.
const char* FuzzPixbufLoad(const uint8_t* data, size_t size);

#endif
