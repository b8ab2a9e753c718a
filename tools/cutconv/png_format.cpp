#include "tools/cutconv/png_format.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

// libpng reports errors by longjmp out of the function that called setjmp, so
// every function below that calls setjmp holds only plain data in its frame.

namespace {

// libpng's own limits, well above any picture that fits CUT, so that a
// hostile file cannot make it allocate much: dimensions, the memory of one
// ancillary chunk, the number of such chunks kept.
constexpr uint32_t kPngDimensionLimit = 1u << 20;
constexpr png_alloc_size_t kPngChunkMemoryLimit = 8u << 20;
constexpr png_uint_32 kPngChunkCountLimit = 1000;

struct PngErrorState {
    char message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
    PngErrorState* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// Writes the rows that Row(r) gives, rowBytes each.
template <typename RowOf>
bool WritePngStream(png_structp png, png_infop info, uint32_t width, uint32_t height, int depth, bool palette,
                    RowOf rowOf, std::vector<uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, width, height, depth, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[2] = {{0, 0, 0}, {255, 255, 255}};  // the plug-in's palette
    if (palette) png_set_PLTE(png, info, colours, 2);
    png_write_info(png, info);
    for (uint32_t r = 0; r < height; ++r) png_write_row(png, rowOf(r));
    png_write_end(png, info);
    return true;
}

template <typename RowOf>
ConvertResult WritePng(uint32_t width, uint32_t height, int depth, bool palette, RowOf rowOf,
                       std::vector<uint8_t>* png) {
    if (width == 0 || height == 0) {
        return Fault(ConvertFault::kNoPixels,
                     std::to_string(width) + " x " + std::to_string(height) + " pixels; a PNG needs at least one");
    }
    PngErrorState error = {};
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        return Fault(ConvertFault::kCannotWrite, "libpng could not start a PNG");
    }
    std::vector<uint8_t> encoded;
    const bool written = WritePngStream(writer, info, width, height, depth, palette, rowOf, &encoded);
    png_destroy_write_struct(&writer, &info);
    if (!written) return Fault(ConvertFault::kCannotWrite, std::string("libpng: ") + error.message);
    png->swap(encoded);
    return ConvertResult();
}

void ReadFromStream(png_structp png, png_bytep out, png_size_t length) {
    InputStream* input = static_cast<InputStream*>(png_get_io_ptr(png));
    if (input->Read(out, length) == length) return;
    if (input->Failed() == 0) png_error(png, "the PNG data ends early");
    char message[128];  // no object with a destructor: png_error does not return
    std::snprintf(message, sizeof message, "cannot read: %s", std::strerror(input->Failed()));
    png_error(png, message);
}

struct PngGeometry {
    uint32_t width;
    uint32_t height;
    bool interlaced;
    size_t rowBytes;  // after the transforms: four bytes per pixel
};

// Reads the header and asks libpng for 8-bit RGBA rows, whatever the PNG
// holds: palette and low-depth grey expanded, transparency as alpha, 16-bit
// samples cut to 8, and an opaque alpha added where there is none.
bool ReadPngHeader(png_structp png, png_infop info, InputStream* input, PngGeometry* geometry) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, input, ReadFromStream);
    png_set_user_limits(png, kPngDimensionLimit, kPngDimensionLimit);
    png_set_chunk_malloc_max(png, kPngChunkMemoryLimit);
    png_set_chunk_cache_max(png, kPngChunkCountLimit);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    geometry->width = png_get_image_width(png, info);
    geometry->height = png_get_image_height(png, info);
    geometry->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    geometry->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// RGBA to RGB over white, in place: the RGB of pixel i goes to 3 i.
void CompositeOverWhite(uint8_t* pixels, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t alpha = pixels[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t value = pixels[4 * i + c];
            pixels[3 * i + c] = static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
}

// Reads every row, pass by pass for an interlaced PNG, into the tone mapper.
bool ReadPngRows(png_structp png, const PngGeometry& geometry, uint8_t* rowBuffer, ToneMapper* mapper) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int passCount = geometry.interlaced ? 7 : 1;
    for (int pass = 0; pass < passCount; ++pass) {
        const uint32_t columns = geometry.interlaced ? PNG_PASS_COLS(geometry.width, pass) : geometry.width;
        const uint32_t rows = geometry.interlaced ? PNG_PASS_ROWS(geometry.height, pass) : geometry.height;
        if (columns == 0 || rows == 0) continue;  // libpng skips empty passes too
        const uint32_t firstX = geometry.interlaced ? PNG_PASS_START_COL(pass) : 0;
        const uint32_t xStep = geometry.interlaced ? 1u << PNG_PASS_COL_SHIFT(pass) : 1;
        for (uint32_t passRow = 0; passRow < rows; ++passRow) {
            png_read_row(png, rowBuffer, nullptr);
            CompositeOverWhite(rowBuffer, columns);
            const uint32_t y = geometry.interlaced ? PNG_ROW_FROM_PASS_ROW(passRow, pass) : passRow;
            if (!mapper->TakeRgb(rowBuffer, columns, y, firstX, xStep)) return true;
        }
    }
    return true;
}

}  // namespace

bool HasPngSignature(const uint8_t* data, size_t size) {
    return size >= kPngSignatureSize && png_sig_cmp(data, 0, kPngSignatureSize) == 0;
}

ConvertResult EncodePng(const BitPicture& picture, std::vector<uint8_t>* png) {
    std::vector<uint8_t> row(picture.rowBytes());
    const uint8_t mask = LastByteMask(picture.width());
    auto rowOf = [&](uint32_t r) {
        std::memcpy(row.data(), picture.Row(r), row.size());
        row.back() &= mask;
        return row.data();
    };
    return WritePng(picture.width(), picture.height(), 1, true, rowOf, png);
}

ConvertResult EncodeGreyPng(uint32_t width, uint32_t height, const uint8_t* grey, std::vector<uint8_t>* png) {
    auto rowOf = [&](uint32_t r) { return const_cast<uint8_t*>(grey + static_cast<size_t>(r) * width); };
    return WritePng(width, height, 8, false, rowOf, png);
}

ConvertResult DecodePng(InputStream* input, const ToneOptions& tone, BitPicture* picture) {
    PngErrorState error = {};
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = reader != nullptr ? png_create_info_struct(reader) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        return Fault(ConvertFault::kBadPng, "libpng could not start reading");
    }
    PngGeometry geometry = {0, 0, false, 0};
    ConvertResult result;
    if (!ReadPngHeader(reader, info, input, &geometry)) {
        result = Fault(ConvertFault::kBadPng, std::string("libpng: ") + error.message);
    } else {
        result = CheckFitsCut(geometry.width, geometry.height);
        if (Succeeded(result) && geometry.rowBytes != 4 * static_cast<size_t>(geometry.width)) {
            result = Fault(ConvertFault::kBadPng, "libpng did not give 8-bit RGBA rows");
        }
    }
    if (!Succeeded(result)) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return result;
    }

    picture->Reset(geometry.width, geometry.height);
    std::vector<uint8_t> rowBuffer(geometry.rowBytes);
    ToneMapper mapper(tone, picture);
    const bool rowsRead = ReadPngRows(reader, geometry, rowBuffer.data(), &mapper);
    png_destroy_read_struct(&reader, &info, nullptr);
    if (!rowsRead) return Fault(ConvertFault::kBadPng, std::string("libpng: ") + error.message);
    return mapper.Finish();
}

ConvertResult DecodePng(const uint8_t* data, size_t size, BitPicture* picture) {
    InputStream input(data, size);
    return DecodePng(&input, ToneOptions(), picture);
}
