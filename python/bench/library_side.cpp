// The C side of the Python benchmark, loaded through ctypes so that the C
// calls and the binding's take turns in one process: the benchmark pictures
// (bench/bench_pictures), and the library's decode of them as a C program
// makes it.
#include <cstdlib>
#include <cstring>

#include "bench/bench_pictures.h"
#include "cutload.h"

#define BENCH_EXPORT extern "C" __attribute__((visibility("default")))

// Copies the CUT data of the dense (kind 0) or sparse (kind 1) picture into
// out, and returns its size; 0 when it needs more than capacity bytes.
BENCH_EXPORT size_t bench_picture(int kind, unsigned char* out, size_t capacity) {
    const BenchPicture picture = MakeBenchPicture(kind == 0 ? BenchPictureKind::kDense : BenchPictureKind::kSparse);
    if (picture.cut.size() > capacity) return 0;
    std::memcpy(out, picture.cut.data(), picture.cut.size());
    return picture.cut.size();
}

// cutload_read_info, a fresh block for the rows, cutload_decode of the rows
// top-down into it, the block freed: the status.
BENCH_EXPORT int bench_library_decode(const unsigned char* data, size_t size) {
    cutload_info info;
    cutload_status status = cutload_read_info(data, size, &info);
    if (status != CUTLOAD_OK) return status;
    void* rows = std::malloc(static_cast<size_t>(info.row_bytes) * info.height);
    if (rows == nullptr) return -1;
    status = cutload_decode(data, size, rows, static_cast<ptrdiff_t>(info.row_bytes), nullptr);
    std::free(rows);
    return status;
}
