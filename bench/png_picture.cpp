/*
 * Wraps libpng so that both its input and output are plain memory, through callbacks that append
 * to a vector or advance a pointer pair. Any libpng error jumps back to the setjmp in the function
 * that made the call, which frees the structures and reports failure.
 */
#include "bench/png_picture.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The vector has nothing to flush, but libpng given no flush function would fall back to its stdio
// one.
void FlushNothing(png_structp) {}

struct PngReader {
    const uint8_t* at;
    const uint8_t* end;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
    PngReader* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below never reads past the end.
    if (static_cast<size_t>(reader->end - reader->at) < length) png_error(png, "truncated PNG");
    std::memcpy(data, reader->at, length);
    reader->at += length;
}

}  // namespace

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const uint8_t* rows) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp needs an existing png, hence the null test first; the destroy call copes with either
    // pointer being null.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = (width + 7) / 8;
    for (uint32_t r = 0; r < height; ++r) png_write_row(png, rows + r * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool DecodePng(const std::vector<uint8_t>& png, uint8_t* bits, size_t stride) {
    PngReader reader = {png.data(), png.data() + png.size()};
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = read ? png_create_info_struct(read) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(read))) {
        png_destroy_read_struct(&read, &info, nullptr);
        return false;
    }
    png_set_read_fn(read, &reader, ReadFromMemory);
    png_read_info(read, info);
    const uint32_t height = png_get_image_height(read, info);
    // Only the width is checked: `bits` must have room for the PNG's own height times stride.
    if (png_get_rowbytes(read, info) > stride) png_error(read, "rows wider than the stride");
    // With 3 rows, rows 0, 1, 2 land at strides 2, 1, 0.
    for (uint32_t r = 0; r < height; ++r) png_read_row(read, bits + (height - 1 - r) * stride, nullptr);
    png_read_end(read, nullptr);
    png_destroy_read_struct(&read, &info, nullptr);
    return true;
}
