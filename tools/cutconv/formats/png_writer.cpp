#include "tools/cutconv/formats/png_writer.h"

#include <cstring>

#include "tools/cutconv/formats/png_signature.h"
#include "tools/cutconv/formats/zlib_stream.h"

namespace {

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t ChunkCrc(const uint8_t* typeAndData, size_t size) {
    return Crc32(0, typeAndData, size);
}

// A whole chunk at `at`: length, type, data, CRC; returns its size.
size_t PutChunk(uint8_t* at, const char* type, const uint8_t* data, size_t size) {
    Put32(at, static_cast<uint32_t>(size));
    std::memcpy(at + 4, type, 4);
    if (size != 0) std::memcpy(at + 8, data, size);
    Put32(at + 8 + size, ChunkCrc(at + 4, size + 4));
    return size + 12;
}

constexpr uint8_t kColourTypeGrey = 0;
constexpr uint8_t kColourTypePalette = 3;

// A PNG whose IDAT is `filtered` (each row a filter-type byte, then the row)
// compressed whole in one call: signature, IHDR, PLTE for a palette, IDAT, IEND.
ConvertResult WritePngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                           const uint8_t* filtered, size_t filteredSize, std::vector<uint8_t>* png) {
    uint8_t header[13];
    Put32(header, width);
    Put32(header + 4, height);
    header[8] = depth;
    header[9] = colourType;
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters (all None here), no interlace
    const uint8_t palette[6] = {0, 0, 0, 255, 255, 255};  // the plug-in's palette: entry 0 black, 1 white
    const bool hasPalette = colourType == kColourTypePalette;

    const size_t bound = ZlibCompressBound(filteredSize);
    const size_t before = kPngSignatureSize + 25 + (hasPalette ? 18 : 0) + 8;
    png->resize(before + bound + 4 + 12);
    uint8_t* out = png->data();
    std::memcpy(out, kPngSignature, kPngSignatureSize);
    size_t at = kPngSignatureSize;
    at += PutChunk(out + at, "IHDR", header, sizeof header);
    if (hasPalette) at += PutChunk(out + at, "PLTE", palette, sizeof palette);
    const size_t compressed = CompressZlib(filtered, filteredSize, out + before, bound);
    if (compressed == 0) return Fault(ConvertFault::kCannotWrite, "no memory to compress the PNG data");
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

size_t BytesThatDiffer(const uint8_t* row, const uint8_t* above, size_t size) {
    size_t differ = 0;
    for (size_t i = 0; i < size; ++i) differ += row[i] != above[i];
    return differ;
}

// A row is filtered None, unless it differs from the row above in more
// than half its bytes and Up (the byte minus the byte above) costs less.
// The compressor finds a row that repeats the row above, or changes a few
// of its bytes, as one match at the distance of a row, as long as the rows
// above are stored as they are: line art, text and ordered dithering keep
// None. Up pays only where the bytes a row shares with the row above are
// scattered among changed ones, too short for a match (dithered noise).
// Measured on the batch benchmark's pictures with libdeflate's level 1:
// line art 0.77 of the size the cost measure alone gives, noise the same
// (None alone: 1.095), ordered-dithered photographs the same (None).
// Filtered from the bottom up, so that each row is compared with the row
// above as it was.
void ChooseRowFilters(BitPicture* picture) {
    const size_t size = picture->rowBytes();
    for (uint32_t r = picture->height(); r-- > 1;) {
        uint8_t* row = picture->Row(r);
        const uint8_t* above = picture->Row(r - 1);
        row[-1] = kFilterNone;
        if (std::memcmp(row, above, size) == 0 || 2 * BytesThatDiffer(row, above, size) <= size) continue;
        uint32_t none = 0, up = 0;
        FilterCosts(row, above, size, &none, &up);
        if (up < none) {
            for (size_t i = 0; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] - above[i]);
            row[-1] = kFilterUp;
        }
    }
    picture->Row(0)[-1] = kFilterNone;
}

}  // namespace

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

