#include "tools/cutconv/formats/png_reader.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cutconv/formats/bilevel_png_reader.h"
#include "tools/cutconv/formats/zlib_stream.h"

// libpng reports errors by longjmp out of the function that called setjmp, so
// every function below that calls setjmp holds only plain data in its frame.

namespace {

// libpng's own limits, well above any picture that fits CUT, so that a
// hostile file cannot make it allocate much: dimensions, the memory of one
// ancillary chunk, the number of such chunks kept.
constexpr uint32_t kPngDimensionLimit = 1u << 20;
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

// What libpng reads: the bytes another reader took first, then the stream.
struct PngSource {
    TakenBytes taken;
    size_t takenRead;
    InputStream* input;
};

void ReadFromStream(png_structp png, png_bytep out, png_size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    const size_t fromTaken = std::min(length, source->taken.size - source->takenRead);
    if (fromTaken != 0) std::memcpy(out, source->taken.data + source->takenRead, fromTaken);
    source->takenRead += fromTaken;
    InputStream* input = source->input;
    if (fromTaken == length || input->Read(out + fromTaken, length - fromTaken) == length - fromTaken) return;
    if (input->Failed() == 0) png_error(png, "the PNG data ends early");
    char message[128];  // no object with a destructor: png_error does not return
    std::snprintf(message, sizeof message, "cannot read: %s", std::strerror(input->Failed()));
    png_error(png, message);
}

struct PngGeometry {
    uint32_t width;
    uint32_t height;
    bool interlaced;
    bool deep;           // 16-bit samples: the rows are kept at 16 bits
    size_t rowBytes;     // after the transforms
    bool packed;         // 1-bit rows as they are stored, no transforms
    Colour48 entries[2]; // packed: the colour of bit 0 and of bit 1, over white
};

Colour48 OverWhite(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return ColourOf16(SampleOverWhite(red, alpha) * 257, SampleOverWhite(green, alpha) * 257,
                      SampleOverWhite(blue, alpha) * 257);
}

// A 1-bit grey or palette PNG (not interlaced) is read as it is stored:
// its rows are already the picture's bits, up to the meaning of 0 and 1.
// False for anything else. Called between png_read_info and the transforms.
bool TakePacked(png_structp png, png_infop info, PngGeometry* geometry) {
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (depth != 1 || geometry->interlaced) return false;
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p transparent = nullptr;
    const bool hasTransparency = png_get_tRNS(png, info, &alpha, &alphaCount, &transparent) != 0;
    if (type == PNG_COLOR_TYPE_GRAY) {
        geometry->entries[0] = ColourOf8(0x000000);
        geometry->entries[1] = ColourOf8(0xFFFFFF);
        if (hasTransparency && transparent != nullptr && transparent->gray <= 1)
            geometry->entries[transparent->gray] = ColourOf8(0xFFFFFF);  // transparent over white
        return true;
    }
    png_colorp palette = nullptr;
    int paletteSize = 0;
    if (type != PNG_COLOR_TYPE_PALETTE || png_get_PLTE(png, info, &palette, &paletteSize) == 0 || paletteSize < 2)
        return false;
    for (int entry = 0; entry < 2; ++entry) {
        const uint32_t opacity = hasTransparency && entry < alphaCount ? alpha[entry] : 255;
        geometry->entries[entry] = OverWhite(palette[entry].red, palette[entry].green, palette[entry].blue, opacity);
    }
    return true;
}

// Reads the header. Without the packed path, asks libpng for RGBA rows
// whatever the PNG holds: palette and low-depth grey expanded, transparency
// as alpha, and an opaque alpha added where there is none; 8-bit samples,
// or 16-bit ones (high byte first) for a 16-bit PNG.
bool ReadPngHeader(png_structp png, png_infop info, PngSource* source, bool allowPacked, PngGeometry* geometry) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, ReadFromStream);
    png_set_user_limits(png, kPngDimensionLimit, kPngDimensionLimit);
    png_set_chunk_malloc_max(png, kPngLargestChunkRead);
    // Ancillary chunks of no use here are skipped, never held: libpng would
    // otherwise allocate whatever length a text chunk claims (up to 2 GiB).
    // Only PLTE and tRNS matter to the rows and their colours.
    static const png_byte kSkipped[] =
        "tEXt\0zTXt\0iTXt\0iCCP\0eXIf\0sPLT\0hIST\0pCAL\0sCAL\0oFFs\0pHYs\0tIME\0bKGD\0sBIT\0gAMA\0cHRM\0sRGB";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, static_cast<int>(sizeof kSkipped / 5));
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_chunk_cache_max(png, kPngChunkCountLimit);
    png_read_info(png, info);
    geometry->width = png_get_image_width(png, info);
    geometry->height = png_get_image_height(png, info);
    geometry->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    geometry->deep = png_get_bit_depth(png, info) == 16;
    geometry->packed = allowPacked && TakePacked(png, info, geometry);
    if (!geometry->packed) {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, geometry->deep ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    }
    png_read_update_info(png, info);
    geometry->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool ReadPackedRows(png_structp png, BitPicture* picture) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (uint32_t y = 0; y < picture->height(); ++y) png_read_row(png, picture->Row(y), nullptr);
    return true;
}

// RGBA to RGB over white, in place: the RGB of pixel i goes to 3 i.
void CompositeOverWhite(uint8_t* pixels, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t alpha = pixels[4 * i + 3];
        for (int c = 0; c < 3; ++c) pixels[3 * i + c] = static_cast<uint8_t>(SampleOverWhite(pixels[4 * i + c], alpha));
    }
}

// The same for 16-bit samples stored high byte first, into `rgb`.
void CompositeOverWhite16(const uint8_t* pixels, uint32_t count, uint16_t* rgb) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* pixel = pixels + 8 * i;
        const uint32_t alpha = static_cast<uint32_t>(pixel[6]) << 8 | pixel[7];
        for (int c = 0; c < 3; ++c) {
            const uint32_t value = static_cast<uint32_t>(pixel[2 * c]) << 8 | pixel[2 * c + 1];
            rgb[3 * i + c] = static_cast<uint16_t>(SampleOverWhite16(value, alpha));
        }
    }
}

// Reads every row, pass by pass for an interlaced PNG, into the tone mapper.
bool ReadPngRows(png_structp png, const PngGeometry& geometry, uint8_t* rowBuffer, uint16_t* deepRgb,
                 ToneMapper* mapper) {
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
            const uint32_t y = geometry.interlaced ? PNG_ROW_FROM_PASS_ROW(passRow, pass) : passRow;
            bool more;
            if (geometry.deep) {
                CompositeOverWhite16(rowBuffer, columns, deepRgb);
                more = mapper->TakeRgb16(deepRgb, columns, y, firstX, xStep);
            } else {
                CompositeOverWhite(rowBuffer, columns);
                more = mapper->TakeRgb(rowBuffer, columns, y, firstX, xStep);
            }
            if (!more) return true;
        }
    }
    return true;
}

}  // namespace

ConvertResult DecodePngWithLibpng(InputStream* input, const ToneOptions& tone, BitPicture* picture,
                                  const TakenBytes& taken) {
    PngSource source = {taken, 0, input};
    PngErrorState error = {};
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = reader != nullptr ? png_create_info_struct(reader) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        return Fault(ConvertFault::kBadPng, "libpng could not start reading");
    }
    PngGeometry geometry = {0, 0, false, false, 0, false, {0, 0}};
    ConvertResult result;
    // Dithering needs every pixel's grey; the other rules take packed rows as they are.
    if (!ReadPngHeader(reader, info, &source, tone.rule != ToneRule::kDither, &geometry)) {
        result = Fault(ConvertFault::kBadPng, std::string("libpng: ") + error.message);
    } else {
        result = CheckFitsCut(geometry.width, geometry.height);
        const size_t expected = geometry.packed ? RowBytesOf(geometry.width)
                                                : (geometry.deep ? 8 : 4) * static_cast<size_t>(geometry.width);
        if (Succeeded(result) && geometry.rowBytes != expected) {
            result = Fault(ConvertFault::kBadPng, "libpng did not give the rows asked for");
        }
    }
    if (!Succeeded(result)) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return result;
    }

    picture->Reset(geometry.width, geometry.height);
    if (geometry.packed) {
        const bool packedRead = ReadPackedRows(reader, picture);
        png_destroy_read_struct(&reader, &info, nullptr);
        if (!packedRead) return Fault(ConvertFault::kBadPng, std::string("libpng: ") + error.message);
        MapTwoEntryRows(geometry.entries, tone, picture);
        return ConvertResult();
    }
    std::vector<uint8_t> rowBuffer(geometry.rowBytes);
    std::vector<uint16_t> deepRgb(geometry.deep ? 3 * static_cast<size_t>(geometry.width) : 0);
    ToneMapper mapper(tone, picture);
    const bool rowsRead = ReadPngRows(reader, geometry, rowBuffer.data(), deepRgb.data(), &mapper);
    png_destroy_read_struct(&reader, &info, nullptr);
    if (!rowsRead) return Fault(ConvertFault::kBadPng, std::string("libpng: ") + error.message);
    return mapper.Finish();
}

ConvertResult DecodePng(InputStream* input, const ToneOptions& tone, BitPicture* picture) {
    TakenBytes taken;
    if (ReadBilevelPng(input, tone, picture, &taken)) return ConvertResult();
    return DecodePngWithLibpng(input, tone, picture, taken);
}

ConvertResult DecodePng(const uint8_t* data, size_t size, BitPicture* picture) {
    InputStream input(data, size);
    return DecodePng(&input, ToneOptions(), picture);
}

const char* PngSupportText() {
    static const std::string text = std::string("libpng ") + png_get_libpng_ver(nullptr) + ", zlib streams by " +
                                    ZlibLibraryText();
    return text.c_str();
}
