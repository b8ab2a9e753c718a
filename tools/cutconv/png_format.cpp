#include "tools/cutconv/png_format.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>


// libpng reports errors by longjmp out of the function that called setjmp, so
// every function below that calls setjmp holds only plain data in its frame.

namespace {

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

bool WritePngStream(png_structp png, png_infop info, const BitPicture& picture, uint8_t* rowBuffer,
                    std::vector<uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, picture.width, picture.height, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};  // the plug-in's palette
    png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    const size_t rowBytes = PictureRowBytes(picture);
    const uint8_t lastByteMask = LastByteMask(picture.width);
    for (uint32_t r = 0; r < picture.height; ++r) {
        std::memcpy(rowBuffer, picture.rows.data() + r * rowBytes, rowBytes);
        rowBuffer[rowBytes - 1] &= lastByteMask;
        png_write_row(png, rowBuffer);
    }
    png_write_end(png, info);
    return true;
}

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) png_error(png, "the PNG data ends early");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

struct PngGeometry {
    uint32_t width;
    uint32_t height;
    bool interlaced;
    size_t rowBytes;  // after the transforms: three bytes per pixel
};

// Reads the header and asks libpng for 8-bit RGB rows, whatever the PNG holds.
bool ReadPngHeader(png_structp png, png_infop info, PngSource* source, PngGeometry* geometry) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, ReadFromMemory);
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    geometry->width = png_get_image_width(png, info);
    geometry->height = png_get_image_height(png, info);
    geometry->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    geometry->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// The colours met so far. A set bit in the picture means "the first colour".
struct ColourScan {
    uint32_t colours[2];
    int colourCount;
    bool foundThird;
    uint32_t thirdX, thirdY;
};

// Puts one row of RGB pixels into the picture; false at a third colour.
bool TakeRow(const uint8_t* rgb, uint32_t pixelCount, uint32_t pass, uint32_t passRow, bool interlaced,
             ColourScan* scan, BitPicture* picture) {
    const size_t rowBytes = PictureRowBytes(*picture);
    const uint32_t y = interlaced ? PNG_ROW_FROM_PASS_ROW(passRow, pass) : passRow;
    for (uint32_t i = 0; i < pixelCount; ++i) {
        const uint32_t x = interlaced ? PNG_COL_FROM_PASS_COL(i, pass) : i;
        const uint32_t colour = static_cast<uint32_t>(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
        if (scan->colourCount == 0) scan->colours[scan->colourCount++] = colour;
        if (colour == scan->colours[0]) {
            picture->rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            continue;
        }
        if (scan->colourCount == 1) scan->colours[scan->colourCount++] = colour;
        if (colour != scan->colours[1]) {
            scan->foundThird = true;
            scan->thirdX = x;
            scan->thirdY = y;
            return false;
        }
    }
    return true;
}

// Reads every row, pass by pass for an interlaced PNG, into the picture.
bool ReadPngRows(png_structp png, const PngGeometry& geometry, uint8_t* rowBuffer, ColourScan* scan,
                 BitPicture* picture) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int passCount = geometry.interlaced ? 7 : 1;
    for (int pass = 0; pass < passCount; ++pass) {
        const uint32_t columns = geometry.interlaced ? PNG_PASS_COLS(geometry.width, pass) : geometry.width;
        const uint32_t rows = geometry.interlaced ? PNG_PASS_ROWS(geometry.height, pass) : geometry.height;
        if (columns == 0 || rows == 0) continue;  // libpng skips empty passes too
        for (uint32_t passRow = 0; passRow < rows; ++passRow) {
            png_read_row(png, rowBuffer, nullptr);
            if (!TakeRow(rowBuffer, columns, static_cast<uint32_t>(pass), passRow, geometry.interlaced, scan,
                         picture))
                return true;
        }
    }
    return true;
}

uint32_t Brightness(uint32_t colour) {
    return 299 * (colour >> 16) + 587 * ((colour >> 8) & 0xFF) + 114 * (colour & 0xFF);
}

// True when the first colour met is the one that should be white.
bool FirstColourIsWhite(const ColourScan& scan) {
    if (scan.colourCount < 2) return Brightness(scan.colours[0]) >= 128 * 1000;
    const uint32_t first = Brightness(scan.colours[0]);
    const uint32_t second = Brightness(scan.colours[1]);
    return first != second ? first > second : scan.colours[0] > scan.colours[1];
}

std::string ColourText(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", colour);
    return text;
}

}  // namespace

bool HasPngSignature(const uint8_t* data, size_t size) {
    return size >= kPngSignatureSize && png_sig_cmp(data, 0, kPngSignatureSize) == 0;
}

ConvertResult EncodePng(const BitPicture& picture, std::vector<uint8_t>* png) {
    if (picture.width == 0 || picture.height == 0) {
        return Fault(ConvertFault::kNoPixels, std::to_string(picture.width) + " x " +
                                                  std::to_string(picture.height) + " pixels; a PNG needs at least one");
    }
    PngErrorState error = {};
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        return Fault(ConvertFault::kCannotWrite, "libpng could not start a PNG");
    }
    std::vector<uint8_t> rowBuffer(PictureRowBytes(picture));
    std::vector<uint8_t> encoded;
    const bool written = WritePngStream(writer, info, picture, rowBuffer.data(), &encoded);
    png_destroy_write_struct(&writer, &info);
    if (!written) return Fault(ConvertFault::kCannotWrite, std::string("libpng: ") + error.message);
    png->swap(encoded);
    return ConvertResult();
}

ConvertResult DecodePng(const uint8_t* data, size_t size, BitPicture* picture) {
    PngErrorState error = {};
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = reader != nullptr ? png_create_info_struct(reader) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        return Fault(ConvertFault::kBadPng, "libpng could not start reading");
    }
    PngSource source = {data, size, 0};
    PngGeometry geometry = {0, 0, false, 0};
    ConvertResult result;
    if (!ReadPngHeader(reader, info, &source, &geometry)) {
        result = Fault(ConvertFault::kBadPng, std::string("libpng: ") + error.message);
    } else {
        result = CheckFitsCut(geometry.width, geometry.height);
        if (Succeeded(result) && geometry.rowBytes != 3 * static_cast<size_t>(geometry.width)) {
            result = Fault(ConvertFault::kBadPng, "libpng did not give 8-bit RGB rows");
        }
    }
    if (!Succeeded(result)) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return result;
    }

    BitPicture read;
    read.width = geometry.width;
    read.height = geometry.height;
    read.rows.assign(PictureRowBytes(read) * read.height, 0);
    std::vector<uint8_t> rowBuffer(geometry.rowBytes);
    ColourScan scan = {{0, 0}, 0, false, 0, 0};
    const bool rowsRead = ReadPngRows(reader, geometry, rowBuffer.data(), &scan, &read);
    png_destroy_read_struct(&reader, &info, nullptr);
    if (!rowsRead) return Fault(ConvertFault::kBadPng, std::string("libpng: ") + error.message);
    if (scan.foundThird) {
        return Fault(ConvertFault::kTooManyColours,
                     "a third colour at x " + std::to_string(scan.thirdX) + ", y " + std::to_string(scan.thirdY) +
                         " besides " + ColourText(scan.colours[0]) + " and " + ColourText(scan.colours[1]) +
                         "; a CUT picture is black and white");
    }
    if (!FirstColourIsWhite(scan)) InvertRows(read.rows.data(), read.rows.size(), read.width, read.rows.data());
    *picture = std::move(read);
    return ConvertResult();
}
