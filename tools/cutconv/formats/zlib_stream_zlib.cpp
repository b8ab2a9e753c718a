/*
 * Implements the zlib streams and the CRC with zlib's own calls. Callers give sizes as size_t, but
 * inflate and crc32 count in uInt, so inflating refuses anything past UINT_MAX and the CRC is
 * taken in parts. Calls share no state except the version text, which is built once.
 */
#include <zlib.h>

#include <climits>
#include <string>

#include "tools/cutconv/formats/zlib_stream.h"

namespace {

// zlib's default level: the size Pillow and pnmtopng write.
constexpr int kZlibLevel = Z_DEFAULT_COMPRESSION;

}  // namespace

size_t ZlibCompressBound(size_t size) { return compressBound(static_cast<uLong>(size)); }

size_t CompressZlib(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) {
    // compress2 reads the room in `out` from this variable and replaces it with the stream's
    // length.
    uLongf written = static_cast<uLongf>(capacity);
    return compress2(out, &written, data, static_cast<uLong>(size), kZlibLevel) == Z_OK ? written : 0;
}

bool InflateZlibExactly(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) {
    if (size > UINT_MAX || capacity > UINT_MAX) return false;
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(capacity);
    const int status = inflate(&stream, Z_FINISH);
    // Z_STREAM_END alone would also accept bytes left over after the stream or an output only
    // partly filled.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
    inflateEnd(&stream);
    return whole;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    while (size > 0) {
        const uInt part = size > UINT_MAX ? UINT_MAX : static_cast<uInt>(size);
        crc = static_cast<uint32_t>(crc32(crc, data, part));
        data += part;
        size -= part;
    }
    return crc;
}

const char* ZlibLibraryText() {
    // Static, so that the returned pointer outlives the call.
    static const std::string text = std::string("zlib ") + zlibVersion();
    return text.c_str();
}
