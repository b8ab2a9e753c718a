// What the JavaScript module needs beyond libcutload's own exports: blocks of
// wasm memory for the data and the rows, the layout of the two structures it
// reads, and the expansion of 1-bit rows to RGBA for a canvas, which costs far
// more than the decode when done a pixel at a time in JavaScript.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cutload.h"

#define CUTLOAD_WEB_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// cutload.mjs reads the structures at these offsets; wasm32 has 4-byte
// pointers, size_t and enums.
static_assert(sizeof(cutload_info) == 12 && offsetof(cutload_info, row_bytes) == 8, "cutload_info layout");
static_assert(offsetof(cutload_failure, row) == 0 && offsetof(cutload_failure, offset) == 4 &&
                  offsetof(cutload_failure, fault) == 12 && sizeof(cutload_failure) == 24,
              "cutload_failure layout");

CUTLOAD_WEB_EXPORT(cutload_web_alloc) void* cutload_web_alloc(size_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

CUTLOAD_WEB_EXPORT(cutload_web_free) void cutload_web_free(void* block) { std::free(block); }

// 1 in the build for WebAssembly SIMD, 0 in the baseline build.
CUTLOAD_WEB_EXPORT(cutload_web_simd) int cutload_web_simd(void) {
#if defined(__wasm_simd128__)
    return 1;
#else
    return 0;
#endif
}

namespace {

// The 8 RGBA pixels of each byte of a row: a set bit opaque white (255, 255,
// 255, 255), a clear bit opaque black (0, 0, 0, 255); little-endian words.
struct PixelTable {
    uint32_t pixels[256][8];
};

constexpr PixelTable MakePixelTable() {
    PixelTable table{};
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit) table.pixels[byte][bit] = (byte >> (7 - bit) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    return table;
}

constexpr PixelTable kPixelTable = MakePixelTable();

}  // namespace

// Writes rowCount rows of `width` RGBA pixels from 1-bit rows `rowBytes`
// apart, 8 pixels a byte from the table.
CUTLOAD_WEB_EXPORT(cutload_web_expand_rgba)
void cutload_web_expand_rgba(const uint8_t* rows, uint32_t rowBytes, uint32_t width, uint32_t rowCount,
                             uint32_t* rgba) {
    const uint32_t wholeBytes = width / 8;
    const uint32_t lastPixels = width % 8;
    for (uint32_t r = 0; r < rowCount; ++r) {
        const uint8_t* row = rows + static_cast<size_t>(r) * rowBytes;
        for (uint32_t i = 0; i < wholeBytes; ++i, rgba += 8) std::memcpy(rgba, kPixelTable.pixels[row[i]], 32);
        if (lastPixels != 0) {
            std::memcpy(rgba, kPixelTable.pixels[row[wholeBytes]], 4 * lastPixels);
            rgba += lastPixels;
        }
    }
}
