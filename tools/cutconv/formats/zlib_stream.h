// The zlib streams and the CRC-32 of PNG files, from libdeflate where the
// build found it (zlib_stream_libdeflate.cpp), else from zlib, which libpng
// brings along (zlib_stream_zlib.cpp).
#ifndef TOOLS_CUTCONV_FORMATS_ZLIB_STREAM_H
#define TOOLS_CUTCONV_FORMATS_ZLIB_STREAM_H

#include <cstddef>
#include <cstdint>

// The most bytes CompressZlib writes for `size` bytes.
size_t ZlibCompressBound(size_t size);

// `size` bytes as one zlib stream into `out`, which holds `capacity` bytes
// (at least ZlibCompressBound(size)); the stream's length, or 0 without memory.
size_t CompressZlib(const uint8_t* data, size_t size, uint8_t* out, size_t capacity);

// Inflates the zlib stream that `size` bytes hold into `out`: true when they
// are exactly one well-formed stream, its checksum right, that inflates to
// exactly `capacity` bytes.
bool InflateZlibExactly(const uint8_t* data, size_t size, uint8_t* out, size_t capacity);

// The CRC-32 of PNG chunks, continued from `crc` (0 to start).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

// "libdeflate 1.14" or "zlib 1.2.13".
const char* ZlibLibraryText();

#endif
