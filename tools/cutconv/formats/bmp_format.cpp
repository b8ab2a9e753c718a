/*
 * Turns a BMP stream into a black-and-white picture and such a picture into the bytes of a BMP.
 * Decoding reads the headers, masks and palette, skips to the bits and checks the size before it
 * makes room for rows. From there 1-bit pictures that are not dithered are read straight into the
 * picture's rows, and all others are widened row by row to 16-bit RGB for a ToneMapper. The stream
 * is only read forwards, so each step must leave it exactly where the next begins. Files store the
 * bottom row first unless their height is negative.
 */
#include "tools/cutconv/formats/bmp_format.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dib/dib_layout.h"

namespace {

void PutLittle32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Little16(const uint8_t* at) { return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8; }
uint32_t Little32(const uint8_t* at) { return Little16(at) | Little16(at + 2) << 16; }

ConvertResult Bad(const std::string& detail) { return Fault(ConvertFault::kBadBmp, detail); }

constexpr uint32_t kCompressionRgb = 0, kCompressionRle8 = 1, kCompressionRle4 = 2, kCompressionBitfields = 3,
                   kCompressionJpeg = 4, kCompressionPng = 5, kCompressionAlphaBitfields = 6;

// One channel of a pixel: the bits of `mask`, scaled to 16 bits.
struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t largest = 0;  // mask >> shift

    explicit Channel(uint32_t m = 0) : mask(m) {
        // The loop below needs a set bit to stop at; a channel without a mask keeps largest at 0,
        // and Of gives 0 for it.
        if (mask == 0) return;
        while (((mask >> shift) & 1) == 0) ++shift;
        // The mask 0x03E0 gives shift 5 and largest 31.
        largest = mask >> shift;
    }
    uint32_t Of(uint32_t pixel) const {
        if (largest == 0) return 0;
        // Half the divisor is added to round to the nearest: with largest 31, a sample of 16
        // becomes (16 * 65535 + 15) / 31 = 33825, and 31 becomes 65535. The product is taken in 64
        // bits because a wide mask would overflow 32.
        return static_cast<uint32_t>((uint64_t{(pixel & mask) >> shift} * 65535 + largest / 2) / largest);
    }
};

// What the row readers need from the headers. The palette is filled for depths up to 8 only, and
// then has exactly 2^depth entries; the channels are set for the deeper ones. An alpha mask of 0
// means that the pixels are opaque.
struct BmpHeader {
    uint32_t width = 0, height = 0;
    bool topDown = false;
    uint32_t bitsPerPixel = 0;
    uint32_t compression = kCompressionRgb;
    Channel red, green, blue, alpha;
    std::vector<Colour48> palette;
    uint64_t bitsOffset = 0;
};

// Names the compressions refused by name; nullptr only says that the value is not one of these,
// and ReadHeaders still has to judge it.
const char* CompressionName(uint32_t compression) {
    switch (compression) {
        case kCompressionRle8: return "RLE8";
        case kCompressionRle4: return "RLE4";
        case kCompressionJpeg: return "JPEG";
        case kCompressionPng: return "PNG";
        default: return nullptr;
    }
}

// The info header after the file header, the masks and the palette; the
// stream is left where they end.
ConvertResult ReadHeaders(InputStream* input, BmpHeader* header) {
    // The four extra bytes are the info header's own size, which decides how the fields after it
    // are laid out.
    uint8_t file[kBmpFileHeaderSize + 4];
    if (input->Read(file, sizeof file) != sizeof file) return Bad("the data ends in the file header");
    header->bitsOffset = Little32(file + 10);
    const uint32_t infoSize = Little32(file + 14);
    static const uint32_t kInfoSizes[] = {12, 40, 52, 56, 108, 124};
    if (std::find(std::begin(kInfoSizes), std::end(kInfoSizes), infoSize) == std::end(kInfoSizes))
        return Bad("an info header of " + std::to_string(infoSize) + " bytes, which is none of the known kinds");
    // Offsets into info count from the start of the info header, so the rest is read in behind the
    // four size bytes already taken.
    uint8_t info[124] = {};
    if (input->Read(info + 4, infoSize - 4) != infoSize - 4) return Bad("the data ends in the info header");
    uint32_t colourCount = 0;
    int64_t height = 0;
    uint32_t planes = 0;
    // The 12-byte header has unsigned 16-bit sizes and no compression field: its pictures are
    // never top-down and stay uncompressed.
    if (infoSize == 12) {
        header->width = Little16(info + 4);
        height = Little16(info + 6);
        planes = Little16(info + 8);
        header->bitsPerPixel = Little16(info + 10);
    } else {
        const int32_t width = static_cast<int32_t>(Little32(info + 4));
        height = static_cast<int32_t>(Little32(info + 8));
        planes = Little16(info + 12);
        header->bitsPerPixel = Little16(info + 14);
        header->compression = Little32(info + 16);
        colourCount = Little32(info + 32);
        if (width < 0) return Bad("a negative width");
        header->width = static_cast<uint32_t>(width);
    }
    header->topDown = height < 0;
    // Negated in 64 bits, since the lowest 32-bit height, -2147483648, has no positive counterpart
    // in int32_t.
    header->height = static_cast<uint32_t>(height < 0 ? -height : height);
    if (planes != 1) return Bad("the header gives " + std::to_string(planes) + " planes, not 1");
    // Comes before the depth checks, so that a compressed file is refused for its compression
    // whatever depth it gives.
    if (const char* compressed = CompressionName(header->compression))
        return Bad(std::string(compressed) + "-compressed bits, which cutconv does not read");

    const uint32_t depth = header->bitsPerPixel;
    const bool masked = header->compression == kCompressionBitfields || header->compression == kCompressionAlphaBitfields;
    if (header->compression != kCompressionRgb && !masked)
        return Bad("compression " + std::to_string(header->compression) + ", which is none of the known kinds");
    if (masked && depth != 16 && depth != 32) return Bad("bit masks with " + std::to_string(depth) + " bits a pixel");
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return Bad(std::to_string(depth) + " bits a pixel; BMP has 1, 4, 8, 16, 24 or 32");

    uint64_t consumed = kBmpFileHeaderSize + infoSize;
    if (masked && infoSize == 40) {
        // After a 40-byte header the masks follow separately. They are read to offset 40 of info,
        // where the longer headers have them, so the code below serves both.
        const uint32_t maskBytes = header->compression == kCompressionAlphaBitfields ? 16 : 12;
        if (input->Read(info + 40, maskBytes) != maskBytes) return Bad("the data ends in the bit masks");
        consumed += maskBytes;
    }
    if (masked) {
        header->red = Channel(Little32(info + 40));
        header->green = Channel(Little32(info + 44));
        header->blue = Channel(Little32(info + 48));
        if (infoSize >= 56 || header->compression == kCompressionAlphaBitfields) header->alpha = Channel(Little32(info + 52));
    } else if (depth == 16) {
        header->red = Channel(0x7C00), header->green = Channel(0x03E0), header->blue = Channel(0x001F);
    } else if (depth >= 24) {
        // The fourth byte of a 32-bit pixel is ignored here, as no alpha mask is set.
        header->red = Channel(0xFF0000), header->green = Channel(0x00FF00), header->blue = Channel(0x0000FF);
    }
    if (depth <= 8) {
        const uint32_t most = 1u << depth;
        // A count of 0 stands for the full palette. Entries beyond what the depth can index are
        // not read; they are skipped with the gap before the bits.
        if (colourCount == 0 || colourCount > most) colourCount = most;
        const size_t entryBytes = infoSize == 12 ? 3 : 4;
        uint8_t entry[4];
        for (uint32_t i = 0; i < colourCount; ++i) {
            if (input->Read(entry, entryBytes) != entryBytes) return Bad("the data ends in the palette");
            // Entries are stored blue, green, red; a fourth byte, where there is one, is not used.
            header->palette.push_back(ColourOf8(static_cast<uint32_t>(entry[2]) << 16 | entry[1] << 8 | entry[0]));
        }
        consumed += entryBytes * colourCount;
        header->palette.resize(most, ColourOf8(0));  // indices past the palette are black
    }
    // Also keeps the unsigned subtraction below from wrapping to a huge gap.
    if (header->bitsOffset < consumed) return Bad("the bits would begin inside the headers");
    // What lies between the headers and the bits (a gap, a colour profile) is skipped.
    for (uint64_t gap = header->bitsOffset - consumed; gap > 0;) {
        const size_t part = input->Fill(static_cast<size_t>(std::min<uint64_t>(gap, InputStream::kBufferSize)));
        if (part == 0) return Bad("the data ends before the bits");
        // Limited to the gap so that the first row's bytes stay in the stream.
        const size_t skipped = static_cast<size_t>(std::min<uint64_t>(gap, part));
        input->Skip(skipped);
        gap -= skipped;
    }
    return ConvertResult();
}

size_t BmpStride(uint32_t width, uint32_t bitsPerPixel) {
    // Rows are padded to whole groups of 4 bytes: 33 pixels of 1 bit give (33 + 31) / 32 * 4 = 8
    // bytes, and 10 pixels of 24 bits give 32.
    return static_cast<size_t>((uint64_t{width} * bitsPerPixel + 31) / 32 * 4);
}

// Row r of the file is picture row y.
uint32_t PictureRow(const BmpHeader& header, uint32_t r) { return header.topDown ? r : header.height - 1 - r; }

// A 1-bit BMP: the rows as they are, their two entries mapped once.
ConvertResult ReadBitRows(InputStream* input, const BmpHeader& header, const ToneOptions& tone, BitPicture* picture) {
    const size_t stride = BmpStride(header.width, 1);
    const size_t rowBytes = picture->rowBytes();
    // The padding is at most 3 bytes: a row of 33 pixels has 5 bytes in a stride of 8. It must be
    // read even though it is dropped, or the next row would start inside it.
    uint8_t padding[4];
    for (uint32_t r = 0; r < header.height; ++r) {
        if (input->Read(picture->Row(PictureRow(header, r)), rowBytes) != rowBytes ||
            input->Read(padding, stride - rowBytes) != stride - rowBytes)
            return Bad("the rows end early: " + std::to_string(r) + " of them are whole");
    }
    // Both entries exist even when the file gives only one, because ReadHeaders fills the palette
    // up to 2^depth.
    const Colour48 entries[2] = {header.palette[0], header.palette[1]};
    MapTwoEntryRows(entries, tone, picture);
    return ConvertResult();
}

// One pixel of a row of any depth, as 16-bit RGB over white.
void PixelOverWhite(const BmpHeader& header, const uint8_t* row, uint32_t x, uint16_t* rgb) {
    const uint32_t depth = header.bitsPerPixel;
    if (depth <= 8) {
        const uint32_t perByte = 8 / depth;
        // The leftmost pixel lies in the highest bits. At depth 4, pixel 5 is in byte 2 with shift
        // (2 - 1 - 1) * 4 = 0, the low half; pixel 4 has shift 4, the high half. The index cannot
        // pass the filled-up palette.
        const uint32_t index = (row[x / perByte] >> ((perByte - 1 - x % perByte) * depth)) & ((1u << depth) - 1);
        const Colour48 colour = header.palette[index];
        rgb[0] = static_cast<uint16_t>(colour >> 32), rgb[1] = static_cast<uint16_t>(colour >> 16),
        rgb[2] = static_cast<uint16_t>(colour);
        return;
    }
    const uint8_t* at = row + static_cast<size_t>(x) * (depth / 8);
    // A 24-bit pixel is put together from its three bytes, since reading four could run past the
    // row: with 4 pixels the row has 12 bytes and the last pixel starts at byte 9.
    const uint32_t pixel = depth == 16 ? Little16(at) : depth == 24 ? Little16(at) | static_cast<uint32_t>(at[2]) << 16
                                                                    : Little32(at);
    const uint32_t alpha = header.alpha.mask != 0 ? header.alpha.Of(pixel) : 65535;
    rgb[0] = static_cast<uint16_t>(SampleOverWhite16(header.red.Of(pixel), alpha));
    rgb[1] = static_cast<uint16_t>(SampleOverWhite16(header.green.Of(pixel), alpha));
    rgb[2] = static_cast<uint16_t>(SampleOverWhite16(header.blue.Of(pixel), alpha));
}

ConvertResult ReadPixelRows(InputStream* input, const BmpHeader& header, const ToneOptions& tone, BitPicture* picture) {
    std::vector<uint8_t> row(BmpStride(header.width, header.bitsPerPixel));
    std::vector<uint16_t> rgb(3 * static_cast<size_t>(header.width));
    // The mapper writes into the picture, which must already have its final size.
    ToneMapper mapper(tone, picture);
    for (uint32_t r = 0; r < header.height; ++r) {
        if (input->Read(row.data(), row.size()) != row.size())
            return Bad("the rows end early: " + std::to_string(r) + " of them are whole");
        for (uint32_t x = 0; x < header.width; ++x) PixelOverWhite(header, row.data(), x, &rgb[3 * static_cast<size_t>(x)]);
        // Rows go to the mapper in file order, usually from the bottom up, each with its picture
        // row. Once it takes no more, reading stops and Finish gives the result.
        if (!mapper.TakeRgb16(rgb.data(), header.width, PictureRow(header, r), 0, 1)) break;
    }
    return mapper.Finish();
}

}  // namespace

ConvertResult EncodeBmp(const BitPicture& picture, std::vector<uint8_t>* bmp) {
    const size_t stride = DibStride(picture.width());
    const size_t rowBytes = picture.rowBytes();
    const size_t bitsOffset = kBmpFileHeaderSize + kDibInfoBlockSize;
    // At most 65535 rows of 256 bytes: the file size fits the header's 32 bits.
    const size_t fileSize = bitsOffset + static_cast<size_t>(DibImageSize(picture.width(), picture.height()));

    // Zero-filled, so the reserved header bytes and the padding after each row need no writing.
    std::vector<uint8_t> encoded(fileSize, 0);
    encoded[0] = 'B';
    encoded[1] = 'M';
    PutLittle32(&encoded[2], static_cast<uint32_t>(fileSize));
    PutLittle32(&encoded[10], static_cast<uint32_t>(bitsOffset));  // bytes 6 to 9 are reserved, zero
    WriteDibFixedFields(&encoded[kBmpFileHeaderSize]);
    WriteDibPictureSize(&encoded[kBmpFileHeaderSize], picture.width(), picture.height());
    for (uint32_t r = 0; r < picture.height() && rowBytes != 0; ++r) {
        // The picture's top row goes last: of 3 rows, row 0 starts 2 strides after bitsOffset and
        // row 2 right at it.
        uint8_t* dibRow = encoded.data() + bitsOffset + (picture.height() - 1 - r) * stride;
        std::memcpy(dibRow, picture.Row(r), rowBytes);
    }
    bmp->swap(encoded);
    return ConvertResult();
}

bool HasBmpSignature(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

ConvertResult DecodeBmp(InputStream* input, const ToneOptions& tone, BitPicture* picture) {
    BmpHeader header;
    ConvertResult result = ReadHeaders(input, &header);
    // The header alone can claim sizes up to 2^31, so the limits are checked before Reset reserves
    // memory for them.
    if (Succeeded(result)) result = CheckFitsCut(header.width, header.height);
    if (!Succeeded(result)) return result;
    picture->Reset(header.width, header.height);
    if (picture->empty()) return ConvertResult();  // refused by every writer
    // Dithering works on the pixels' tones rather than on two mapped entries, so 1-bit pictures to
    // be dithered take the general path.
    if (header.bitsPerPixel == 1 && tone.rule != ToneRule::kDither) return ReadBitRows(input, header, tone, picture);
    return ReadPixelRows(input, header, tone, picture);
}
