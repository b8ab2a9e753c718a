#include "tools/cutconv/png_format.h"

#include <libdeflate.h>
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

// The level of libdeflate's compressor for IDAT. On Up-filtered rows of CUT
// pictures, level 1 gave the smallest files of levels 1 to 9 (measured on
// 200 pictures of the batch benchmark: 1.8 % smaller than level 6, within
// 0.7 % of Pillow's zlib output) and is the fastest; only the slowest
// levels (10 to 12) are smaller, at twenty times the time.
constexpr int kDeflateLevel = 1;

// One compressor per thread, made on first use and freed when the thread ends.
struct ThreadCompressor {
    libdeflate_compressor* compressor = nullptr;
    ~ThreadCompressor() { libdeflate_free_compressor(compressor); }
};

libdeflate_compressor* Compressor() {
    thread_local ThreadCompressor owner;
    if (owner.compressor == nullptr) owner.compressor = libdeflate_alloc_compressor(kDeflateLevel);
    return owner.compressor;
}

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t ChunkCrc(const uint8_t* typeAndData, size_t size) {
    return static_cast<uint32_t>(libdeflate_crc32(0, typeAndData, size));
}

// A whole chunk at `at`: length, type, data, CRC; returns its size.
size_t PutChunk(uint8_t* at, const char* type, const uint8_t* data, size_t size) {
    Put32(at, static_cast<uint32_t>(size));
    std::memcpy(at + 4, type, 4);
    if (size != 0) std::memcpy(at + 8, data, size);
    Put32(at + 8 + size, ChunkCrc(at + 4, size + 4));
    return size + 12;
}

constexpr uint8_t kPngSignature[kPngSignatureSize] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypeGrey = 0;
constexpr uint8_t kColourTypePalette = 3;

// A PNG whose IDAT is `filtered` (each row a filter-type byte, then the row)
// compressed whole in one call: signature, IHDR, PLTE for a palette, IDAT, IEND.
ConvertResult WritePngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                           const uint8_t* filtered, size_t filteredSize, std::vector<uint8_t>* png) {
    libdeflate_compressor* compressor = Compressor();
    if (compressor == nullptr) return Fault(ConvertFault::kCannotWrite, "no memory for the PNG compressor");
    uint8_t header[13];
    Put32(header, width);
    Put32(header + 4, height);
    header[8] = depth;
    header[9] = colourType;
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters (all None here), no interlace
    const uint8_t palette[6] = {0, 0, 0, 255, 255, 255};  // the plug-in's palette: entry 0 black, 1 white
    const bool hasPalette = colourType == kColourTypePalette;

    const size_t bound = libdeflate_zlib_compress_bound(compressor, filteredSize);
    const size_t before = kPngSignatureSize + 25 + (hasPalette ? 18 : 0) + 8;
    png->resize(before + bound + 4 + 12);
    uint8_t* out = png->data();
    std::memcpy(out, kPngSignature, kPngSignatureSize);
    size_t at = kPngSignatureSize;
    at += PutChunk(out + at, "IHDR", header, sizeof header);
    if (hasPalette) at += PutChunk(out + at, "PLTE", palette, sizeof palette);
    const size_t compressed = libdeflate_zlib_compress(compressor, filtered, filteredSize, out + before, bound);
    if (compressed == 0) return Fault(ConvertFault::kCannotWrite, "the PNG data did not compress");
    Put32(out + at, static_cast<uint32_t>(compressed));
    std::memcpy(out + at + 4, "IDAT", 4);
    at += 8 + compressed;
    Put32(out + at, ChunkCrc(out + before - 4, compressed + 4));
    at += 4;
    at += PutChunk(out + at, "IEND", nullptr, 0);
    png->resize(at);
    return ConvertResult();
}

constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;

// The usual measure of how well a filtered row will compress: the sum of
// its bytes taken as signed numbers, without their signs. Both filters'
// costs in one pass; a row of at most 256 bytes sums to at most 32768.
void FilterCosts(const uint8_t* row, const uint8_t* above, size_t size, uint32_t* none, uint32_t* up) {
    uint32_t noneCost = 0, upCost = 0;
    for (size_t i = 0; i < size; ++i) {
        const int8_t plain = static_cast<int8_t>(row[i]);
        const int8_t difference = static_cast<int8_t>(row[i] - above[i]);
        noneCost += static_cast<uint32_t>(plain < 0 ? -plain : plain);
        upCost += static_cast<uint32_t>(difference < 0 ? -difference : difference);
    }
    *none = noneCost;
    *up = upCost;
}

// Each row gets filter None or Up, whichever costs less. Up (the byte minus
// the byte above) turns the bytes a row shares with the row above into
// zeros: CUT pictures are made of such rows, and a dithered picture's PNG is
// some 7 % smaller with it; a row of line art mostly keeps None. Filtered
// from the bottom up, so that each row is compared with the row above as
// it was.
void ChooseRowFilters(BitPicture* picture) {
    const size_t size = picture->rowBytes();
    for (uint32_t r = picture->height(); r-- > 1;) {
        uint8_t* row = picture->Row(r);
        const uint8_t* above = picture->Row(r - 1);
        uint32_t none = 0, up = 0;
        FilterCosts(row, above, size, &none, &up);
        if (up < none) {
            for (size_t i = 0; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] - above[i]);
            row[-1] = kFilterUp;
        } else {
            row[-1] = kFilterNone;
        }
    }
    picture->Row(0)[-1] = kFilterNone;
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
    size_t rowBytes;     // after the transforms
    bool packed;         // 1-bit rows as they are stored, no transforms
    uint32_t entries[2]; // packed: the colour of bit 0 and of bit 1, over white
};

// One 8-bit sample of opacity `alpha` over white, rounded to nearest.
uint32_t SampleOverWhite(uint32_t value, uint32_t alpha) { return (value * alpha + 255 * (255 - alpha) + 127) / 255; }

uint32_t OverWhite(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return SampleOverWhite(red, alpha) << 16 | SampleOverWhite(green, alpha) << 8 | SampleOverWhite(blue, alpha);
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
        geometry->entries[0] = 0x000000;
        geometry->entries[1] = 0xFFFFFF;
        if (hasTransparency && transparent != nullptr && transparent->gray <= 1)
            geometry->entries[transparent->gray] = 0xFFFFFF;  // transparent over white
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

// Reads the header. Without the packed path, asks libpng for 8-bit RGBA rows
// whatever the PNG holds: palette and low-depth grey expanded, transparency
// as alpha, 16-bit samples cut to 8, and an opaque alpha added where there is none.
bool ReadPngHeader(png_structp png, png_infop info, InputStream* input, bool allowPacked, PngGeometry* geometry) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, input, ReadFromStream);
    png_set_user_limits(png, kPngDimensionLimit, kPngDimensionLimit);
    png_set_chunk_malloc_max(png, kPngChunkMemoryLimit);
    png_set_chunk_cache_max(png, kPngChunkCountLimit);
    png_read_info(png, info);
    geometry->width = png_get_image_width(png, info);
    geometry->height = png_get_image_height(png, info);
    geometry->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    geometry->packed = allowPacked && TakePacked(png, info, geometry);
    if (!geometry->packed) {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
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

// Gives packed rows the meaning of CUT's bits: the two entries are mapped to
// black and white once, by the tone rule, and the rows kept, inverted, or
// filled with one of them.
ConvertResult MapPackedRows(const PngGeometry& geometry, const ToneOptions& tone, BitPicture* picture) {
    const uint32_t width = picture->width();
    const size_t last = picture->rowBytes() - 1;
    const uint8_t mask = LastByteMask(width);
    uint8_t anySet = 0, allSet = 0xFF;
    for (uint32_t y = 0; y < picture->height(); ++y) {
        const uint8_t* row = picture->Row(y);
        for (size_t i = 0; i < last; ++i) {
            anySet |= row[i];
            allSet &= row[i];
        }
        anySet |= row[last] & mask;
        allSet &= row[last] | static_cast<uint8_t>(~mask);
    }
    const bool hasZero = allSet != 0xFF;
    const bool hasOne = anySet != 0;
    const uint32_t zero = geometry.entries[0], one = geometry.entries[1];
    bool zeroWhite, oneWhite;
    if (tone.rule == ToneRule::kThreshold) {
        zeroWhite = ColourLuminance1000(zero) >= tone.threshold * 1000;
        oneWhite = ColourLuminance1000(one) >= tone.threshold * 1000;
    } else if (hasZero && hasOne && zero != one) {
        oneWhite = FirstOfTwoIsWhite(one, zero);
        zeroWhite = !oneWhite;
    } else {
        zeroWhite = oneWhite = LoneColourIsWhite(hasOne ? one : zero);
    }
    for (uint32_t y = 0; y < picture->height(); ++y) {
        uint8_t* row = picture->Row(y);
        if (zeroWhite == oneWhite) {
            std::memset(row, zeroWhite ? 0xFF : 0x00, picture->rowBytes());
        } else if (zeroWhite) {
            InvertRow(row, width, row);
        }
    }
    ClearPadBits(picture);
    return ConvertResult();
}

// RGBA to RGB over white, in place: the RGB of pixel i goes to 3 i.
void CompositeOverWhite(uint8_t* pixels, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t alpha = pixels[4 * i + 3];
        for (int c = 0; c < 3; ++c) pixels[3 * i + c] = static_cast<uint8_t>(SampleOverWhite(pixels[4 * i + c], alpha));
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

ConvertResult EncodePng(BitPicture* picture, std::vector<uint8_t>* png) {
    if (picture->empty()) return NoPixelsFault(picture->width(), picture->height(), "a PNG");
    // The rows are laid out as PNG's filtered rows already: each row's spare
    // byte takes its filter type, and the rows are filtered where they lie.
    ClearPadBits(picture);
    ChooseRowFilters(picture);
    return WritePngFile(picture->width(), picture->height(), 1, kColourTypePalette, picture->Lead(),
                        picture->stride() * picture->height(), png);
}

ConvertResult EncodeGreyPng(uint32_t width, uint32_t height, const uint8_t* grey, std::vector<uint8_t>* png) {
    if (width == 0 || height == 0) return NoPixelsFault(width, height, "a PNG");
    std::vector<uint8_t> filtered((static_cast<size_t>(width) + 1) * height);
    for (uint32_t r = 0; r < height; ++r) {
        uint8_t* row = filtered.data() + r * (static_cast<size_t>(width) + 1);
        row[0] = 0;
        std::memcpy(row + 1, grey + static_cast<size_t>(r) * width, width);
    }
    return WritePngFile(width, height, 8, kColourTypeGrey, filtered.data(), filtered.size(), png);
}

ConvertResult DecodePng(InputStream* input, const ToneOptions& tone, BitPicture* picture) {
    PngErrorState error = {};
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = reader != nullptr ? png_create_info_struct(reader) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        return Fault(ConvertFault::kBadPng, "libpng could not start reading");
    }
    PngGeometry geometry = {0, 0, false, 0, false, {0, 0}};
    ConvertResult result;
    // Dithering needs every pixel's grey; the other rules take packed rows as they are.
    if (!ReadPngHeader(reader, info, input, tone.rule != ToneRule::kDither, &geometry)) {
        result = Fault(ConvertFault::kBadPng, std::string("libpng: ") + error.message);
    } else {
        result = CheckFitsCut(geometry.width, geometry.height);
        const size_t expected = geometry.packed ? RowBytesOf(geometry.width) : 4 * static_cast<size_t>(geometry.width);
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
        return MapPackedRows(geometry, tone, picture);
    }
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
