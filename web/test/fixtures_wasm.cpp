// The module tests' own wasm module: the reference decoder, the library's
// encoder and the benchmark pictures, so that the tests under Node compare the module
// with the very code the native tests compare the library with. Each call
// answers with a block of 32-bit numbers that stays valid until the next.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/bench_pictures.h"
#include "cutload.h"
#include "tests/support/reference_decoder.h"

#define FIXTURE_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {
uint32_t answer[8];
std::vector<uint8_t> kept[2];

uint32_t Address(const void* at) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)); }
}  // namespace

FIXTURE_EXPORT(fixture_alloc) void* fixture_alloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
FIXTURE_EXPORT(fixture_free) void fixture_free(void* block) { std::free(block); }

// kind 0 dense, 1 sparse: {width, height, cut, cut size, rows, rows size}.
FIXTURE_EXPORT(fixture_bench_picture) const uint32_t* fixture_bench_picture(int kind) {
    BenchPicture picture = MakeBenchPicture(kind == 0 ? BenchPictureKind::kDense : BenchPictureKind::kSparse);
    kept[0] = std::move(picture.cut);
    kept[1] = std::move(picture.rows);
    const uint32_t values[] = {picture.width, picture.height, Address(kept[0].data()),
                               static_cast<uint32_t>(kept[0].size()), Address(kept[1].data()),
                               static_cast<uint32_t>(kept[1].size())};
    for (size_t i = 0; i < 6; ++i) answer[i] = values[i];
    return answer;
}

// Top-down rows of (width + 7) / 8 bytes, by the library's encoder: {status, cut, cut size}.
FIXTURE_EXPORT(fixture_encode) const uint32_t* fixture_encode(uint32_t width, uint32_t height, const uint8_t* rows) {
    kept[0].assign(cutload_encode_bound(width, height), 0);
    size_t size = 0;
    answer[0] = static_cast<uint32_t>(cutload_encode(width, height, rows, static_cast<ptrdiff_t>((width + 7) / 8),
                                                     kept[0].data(), kept[0].size(), &size, nullptr));
    kept[0].resize(size);
    answer[1] = Address(kept[0].data());
    answer[2] = static_cast<uint32_t>(size);
    return answer;
}

// {status, width, height, rows, rows size, broken row, broken offset}.
FIXTURE_EXPORT(fixture_reference_decode) const uint32_t* fixture_reference_decode(const uint8_t* data, size_t size) {
    ReferenceRows decoded = ReferenceDecodeRows(data, size);
    kept[1] = std::move(decoded.rows);
    const uint32_t values[] = {static_cast<uint32_t>(decoded.status), decoded.width, decoded.height,
                               Address(kept[1].data()), static_cast<uint32_t>(kept[1].size()),
                               decoded.brokenRow, static_cast<uint32_t>(decoded.brokenOffset)};
    for (size_t i = 0; i < 7; ++i) answer[i] = values[i];
    return answer;
}
