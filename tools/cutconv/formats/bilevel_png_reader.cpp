#include "tools/cutconv/formats/bilevel_png_reader.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "cutload.h"

#include "tools/cutconv/formats/png_signature.h"
#include "tools/cutconv/formats/zlib_stream.h"

namespace {

// Past this many bytes held, libpng (which reads row by row) takes the file:
// more than the compressed rows of any picture CUT holds need.
constexpr size_t kMostHeld = 64u << 20;
constexpr uint32_t kLongestChunk = 0x7FFFFFFF;

// Bytes that grow without losing what they hold and are never zero-filled;
// one per thread, kept from picture to picture.
class HeldBytes {
public:
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    uint8_t* data() { return bytes_.get(); }
    // Makes room for `count` more bytes at the end and returns where they go.
    uint8_t* Grow(size_t count) {
        if (size_ + count > capacity_) {
            // From 4 MiB: more than the compressed rows of most pictures CUT holds, so that few ever grow.
            size_t larger = capacity_ == 0 ? 4u << 20 : capacity_;
            while (larger < size_ + count) larger *= 2;
            std::unique_ptr<uint8_t[]> moved(new uint8_t[larger]);
            if (size_ != 0) std::memcpy(moved.get(), bytes_.get(), size_);
            bytes_ = std::move(moved);
            capacity_ = larger;
        }
        uint8_t* at = bytes_.get() + size_;
        size_ += count;
        return at;
    }
    void Shrink(size_t size) { size_ = size; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0, capacity_ = 0;
};

uint32_t Big32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 | static_cast<uint32_t>(at[2]) << 8 | at[3];
}

bool IsLetter(uint8_t byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

struct Chunk {
    uint32_t length;
    char type[5];
    size_t dataAt;  // where its data lies in the taken bytes
};

// Reads what comes from the stream into the taken bytes.
class Taker {
public:
    Taker(InputStream* input, HeldBytes* taken) : input_(input), taken_(taken) {}

    // `count` more bytes at the end of the taken ones; false at the stream's end.
    bool Take(size_t count) {
        if (taken_->size() + count > kMostHeld) return false;
        const size_t before = taken_->size();
        uint8_t* to = taken_->Grow(count);
        const size_t got = input_->Read(to, count);
        taken_->Shrink(before + got);
        return got == count;
    }

    // The next chunk's length and type; with `whole`, its data and CRC too,
    // the CRC checked. False for anything libpng is to judge.
    bool NextChunk(Chunk* chunk, bool whole) {
        if (!Take(8)) return false;
        const uint8_t* header = taken_->data() + taken_->size() - 8;
        chunk->length = Big32(header);
        for (int i = 0; i < 4; ++i) {
            if (!IsLetter(header[4 + i])) return false;
            chunk->type[i] = static_cast<char>(header[4 + i]);
        }
        chunk->type[4] = '\0';
        if (chunk->length > kLongestChunk) return false;
        chunk->dataAt = taken_->size();
        return !whole || Rest(*chunk);
    }

    // The data and CRC of a chunk whose header was taken.
    bool Rest(const Chunk& chunk) {
        if (!Take(size_t{chunk.length} + 4)) return false;
        const uint8_t* typeAndData = taken_->data() + chunk.dataAt - 4;
        return Crc32(0, typeAndData, size_t{chunk.length} + 4) == Big32(typeAndData + 4 + chunk.length);
    }

    const uint8_t* At(size_t offset) { return taken_->data() + offset; }

private:
    InputStream* input_;
    HeldBytes* taken_;
};

bool Is(const Chunk& chunk, const char* type) { return std::memcmp(chunk.type, type, 4) == 0; }
bool IsCritical(const Chunk& chunk) { return chunk.type[0] >= 'A' && chunk.type[0] <= 'Z'; }

constexpr uint8_t kColourTypeGrey = 0, kColourTypePalette = 3;

struct Header {
    uint32_t width, height;
    uint8_t colourType;
};

// No IDAT chunk may be larger than libpng's bound: the rows' bytes (which
// it counts as if a pixel took a byte) and zlib's worst overhead for them.
// This one is below it, for pictures CUT holds.
size_t LargestDataChunk(const Header& header) {
    const size_t rows = (size_t{header.width / 8} + 1 + 1) * header.height;
    return rows + 6 + 5 * (rows / (header.width / 8 + 2) + 1);
}

// IHDR: 13 bytes, one bit a pixel, grey or palette, deflate, the standard filters, no interlace.
bool ReadHeader(Taker* taker, Header* header) {
    Chunk chunk;
    if (!taker->NextChunk(&chunk, true) || !Is(chunk, "IHDR") || chunk.length != 13) return false;
    const uint8_t* data = taker->At(chunk.dataAt);
    header->width = Big32(data);
    header->height = Big32(data + 4);
    header->colourType = data[9];
    const bool bilevel = data[8] == 1 && (data[9] == kColourTypeGrey || data[9] == kColourTypePalette);
    return bilevel && data[10] == 0 && data[11] == 0 && data[12] == 0 && header->width >= 1 &&
           header->width <= CUTLOAD_MAX_WIDTH && header->height >= 1 && header->height <= CUTLOAD_MAX_HEIGHT;
}

// The chunks before the first IDAT: the two entries' colours over white
// from PLTE and tRNS; every other ancillary chunk is skipped. False for
// anything out of the ordinary, which libpng judges.
bool ReadUpToData(Taker* taker, const Header& header, Colour48 entries[2], Chunk* firstData) {
    bool havePalette = false, haveTransparency = false;
    uint32_t paletteEntries = 0;  // as libpng keeps them: at most 2 for one bit a pixel
    uint8_t palette[6] = {0, 0, 0, 255, 255, 255};
    uint8_t alpha[2] = {255, 255};
    int transparentGrey = -1;
    for (;;) {
        Chunk chunk;
        if (!taker->NextChunk(&chunk, false)) return false;
        if (!Is(chunk, "IDAT") && chunk.length > kPngLargestChunkRead) return false;
        if (Is(chunk, "IDAT")) {
            *firstData = chunk;  // its data follows in ReadData
            break;
        }
        if (!taker->Rest(chunk)) return false;
        const uint8_t* data = taker->At(chunk.dataAt);
        if (Is(chunk, "PLTE")) {
            if (header.colourType != kColourTypePalette || havePalette || haveTransparency || chunk.length % 3 != 0 ||
                chunk.length < 6 || chunk.length > 768)
                return false;
            std::memcpy(palette, data, 6);
            paletteEntries = 2;
            havePalette = true;
        } else if (Is(chunk, "tRNS")) {
            if (haveTransparency) return false;
            if (header.colourType == kColourTypePalette) {
                if (!havePalette || chunk.length == 0 || chunk.length > paletteEntries) return false;
                alpha[0] = data[0];
                if (chunk.length > 1) alpha[1] = data[1];
            } else {
                if (chunk.length != 2) return false;
                transparentGrey = static_cast<int>(static_cast<uint32_t>(data[0]) << 8 | data[1]);
            }
            haveTransparency = true;
        } else if (IsCritical(chunk)) {
            return false;  // IHDR again, IEND, or a critical chunk unknown here
        }
    }
    if (header.colourType == kColourTypePalette) {
        if (!havePalette) return false;
        for (int entry = 0; entry < 2; ++entry) {
            const uint8_t* rgb = palette + 3 * entry;
            entries[entry] = ColourOf16(SampleOverWhite(rgb[0], alpha[entry]) * 257, SampleOverWhite(rgb[1], alpha[entry]) * 257,
                                        SampleOverWhite(rgb[2], alpha[entry]) * 257);
        }
    } else {
        entries[0] = ColourOf8(0x000000);
        entries[1] = ColourOf8(0xFFFFFF);
        if (transparentGrey == 0 || transparentGrey == 1) entries[transparentGrey] = ColourOf8(0xFFFFFF);
    }
    return true;
}

// The IDAT chunks from the first, their data one after another in `joined`;
// the header of the chunk after them is taken too, unless the stream ends.
bool ReadData(Taker* taker, const Header& header, Chunk chunk, HeldBytes* joined) {
    joined->clear();
    for (;;) {
        if (chunk.length > LargestDataChunk(header) || !taker->Rest(chunk)) return false;
        std::memcpy(joined->Grow(chunk.length), taker->At(chunk.dataAt), chunk.length);
        if (!taker->NextChunk(&chunk, false) || !Is(chunk, "IDAT")) return true;
    }
}

uint8_t Paeth(int left, int above, int aboveLeft) {
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left), toAbove = std::abs(estimate - above),
              toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft) return static_cast<uint8_t>(left);
    return static_cast<uint8_t>(toAbove <= toAboveLeft ? above : aboveLeft);
}

// Undoes each row's filter in place (a pixel's bytes: 1); false for a filter type above 4.
bool Unfilter(BitPicture* picture) {
    const size_t size = picture->rowBytes();
    static const uint8_t kNoRow[CUTLOAD_MAX_ROW_BYTES] = {};
    for (uint32_t r = 0; r < picture->height(); ++r) {
        uint8_t* row = picture->Row(r);
        const uint8_t* above = r == 0 ? kNoRow : picture->Row(r - 1);
        switch (row[-1]) {
            case 0: break;
            case 1:
                for (size_t i = 1; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - 1]);
                break;
            case 2:
                for (size_t i = 0; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
                break;
            case 3:
                row[0] = static_cast<uint8_t>(row[0] + (above[0] >> 1));
                for (size_t i = 1; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - 1] + above[i]) >> 1));
                break;
            case 4:
                row[0] = static_cast<uint8_t>(row[0] + above[0]);
                for (size_t i = 1; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - 1], above[i], above[i - 1]));
                break;
            default: return false;
        }
    }
    return true;
}

}  // namespace

bool ReadBilevelPng(InputStream* input, const ToneOptions& tone, BitPicture* picture, TakenBytes* taken) {
    thread_local HeldBytes takenBytes, joined;
    takenBytes.clear();
    Taker taker(input, &takenBytes);
    Header header;
    Colour48 entries[2];
    Chunk firstData;
    bool read = tone.rule != ToneRule::kDither && taker.Take(kPngSignatureSize) &&
                HasPngSignature(takenBytes.data(), kPngSignatureSize) && ReadHeader(&taker, &header) &&
                ReadUpToData(&taker, header, entries, &firstData) && ReadData(&taker, header, firstData, &joined);
    if (read) {
        picture->Reset(header.width, header.height);
        read = InflateZlibExactly(joined.data(), joined.size(), picture->Lead(), picture->stride() * header.height) &&
               Unfilter(picture);
    }
    if (!read) {
        taken->data = takenBytes.data();
        taken->size = takenBytes.size();
        return false;
    }
    MapTwoEntryRows(entries, tone, picture);
    return true;
}
