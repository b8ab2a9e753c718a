#include <libdeflate.h>

#include "tools/cutconv/formats/zlib_stream.h"

namespace {

// The level of libdeflate's compressor for IDAT: level 1 is the fastest, and
// on the batch benchmark's pictures the smallest of levels 1 to 9 in all
// (dithered noise, most of the output, is 2 % smaller than at level 6;
// line art and ordered-dithered photographs are 5 to 10 % larger).
constexpr int kDeflateLevel = 1;

// One compressor and one decompressor per thread, made on first use and freed when the thread ends.
struct ThreadCoders {
    libdeflate_compressor* compressor = nullptr;
    libdeflate_decompressor* decompressor = nullptr;
    ~ThreadCoders() {
        libdeflate_free_compressor(compressor);
        libdeflate_free_decompressor(decompressor);
    }
};

ThreadCoders& Coders() {
    thread_local ThreadCoders coders;
    return coders;
}

libdeflate_compressor* Compressor() {
    ThreadCoders& coders = Coders();
    if (coders.compressor == nullptr) coders.compressor = libdeflate_alloc_compressor(kDeflateLevel);
    return coders.compressor;
}

}  // namespace

size_t ZlibCompressBound(size_t size) { return libdeflate_zlib_compress_bound(nullptr, size); }

size_t CompressZlib(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) {
    libdeflate_compressor* compressor = Compressor();
    return compressor == nullptr ? 0 : libdeflate_zlib_compress(compressor, data, size, out, capacity);
}

bool InflateZlibExactly(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) {
    ThreadCoders& coders = Coders();
    if (coders.decompressor == nullptr) coders.decompressor = libdeflate_alloc_decompressor();
    if (coders.decompressor == nullptr) return false;
    size_t consumed = 0, produced = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(coders.decompressor, data, size, out, capacity, &consumed, &produced);
    return result == LIBDEFLATE_SUCCESS && consumed == size && produced == capacity;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(libdeflate_crc32(crc, data, size));
}

const char* ZlibLibraryText() { return "libdeflate " LIBDEFLATE_VERSION_STRING; }
