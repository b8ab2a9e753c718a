/*
 * Turns netpbm data into 1-bit rows, and 1-bit rows into binary PBM. Decoding reads the header,
 * checks the size against what CUT holds, sizes the picture and hands the same stream to one of
 * three row readers, so each step must leave the stream exactly where the next begins. Bitmaps go
 * straight into the picture's rows, while samples pass through 16-bit RGB and the tone mapper.
 * Rows are written as they are read, so the picture counts only when the result is a success.
 */
#include "tools/cutconv/formats/netpbm_format.h"

#include <algorithm>
#include <string>

namespace {

// Takes an int so that PeekByte's -1 can be passed in; the end of the input is not white space,
// which stops the skipping loop.
bool IsSpace(int byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
}

ConvertResult Bad(const std::string& detail) { return Fault(ConvertFault::kBadNetpbm, detail); }

// The next byte of the input without consuming it, or -1 at its end.
int PeekByte(InputStream* input) { return input->Fill(1) == 0 ? -1 : input->Peek()[0]; }

// Skips white space and "#" comments (to the end of their line).
void SkipSpaceAndComments(InputStream* input) {
    // The line end that closes a comment is left unread by the inner loop and goes round this one
    // as white space.
    for (int byte = PeekByte(input); byte == '#' || IsSpace(byte); byte = PeekByte(input)) {
        if (byte == '#') {
            while (byte != -1 && byte != '\n' && byte != '\r') {
                input->Skip(1);
                byte = PeekByte(input);
            }
        } else {
            input->Skip(1);
        }
    }
}

enum class NumberRead { kRead, kNone, kTooLarge };

// A decimal number after white space and comments; kTooLarge above `limit`
// (the digits are consumed all the same).
NumberRead ReadNumber(InputStream* input, uint32_t limit, uint32_t* value) {
    SkipSpaceAndComments(input);
    int byte = PeekByte(input);
    // A sign or letter stays unread and `value` untouched, so the caller can still look at the
    // byte that stopped it.
    if (byte < '0' || byte > '9') return NumberRead::kNone;
    uint64_t number = 0;
    bool tooLarge = false;
    // `number` is at most `limit` before each step, so the multiplication cannot overflow 64 bits.
    // With a limit of 65535, "70000" reaches 7000, then 70000, is held at 65535 and reported as
    // too large.
    for (; byte >= '0' && byte <= '9'; byte = PeekByte(input)) {
        number = number * 10 + static_cast<uint64_t>(byte - '0');
        if (number > limit) {
            tooLarge = true;
            number = limit;  // kept from growing; the digits go on being consumed
        }
        input->Skip(1);
    }
    *value = static_cast<uint32_t>(number);
    return tooLarge ? NumberRead::kTooLarge : NumberRead::kRead;
}

enum class Layout { kBits, kPlainBits, kSamples, kPlainSamples };

// `kind` and `layout` have no default: ReadHeader sets the first, and the classic or PAM reader
// the second. `maxValue` stays 1 for P1 and P4, which carry no such number.
struct NetpbmHeader {
    char kind;         // '1' to '7'
    Layout layout;
    uint32_t width = 0, height = 0, maxValue = 1;
    uint32_t depth = 1;  // samples a pixel: 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha
};

// Width and height may be any 32-bit number: one too large for CUT is named as such.
constexpr uint32_t kLargestNumber = 0xFFFFFFFFu;

ConvertResult ReadSize(InputStream* input, NetpbmHeader* header) {
    // The order matters: the width comes first in the data.
    for (uint32_t* field : {&header->width, &header->height}) {
        switch (ReadNumber(input, kLargestNumber, field)) {
            case NumberRead::kRead: break;
            case NumberRead::kNone: return Bad("the header lacks a width and height");
            case NumberRead::kTooLarge: return Bad("the header's width or height is larger than 4294967295");
        }
    }
    return ConvertResult();
}

ConvertResult ReadMaxValue(InputStream* input, NetpbmHeader* header) {
    // Zero is refused here because the samples are later divided by this value.
    if (ReadNumber(input, 65535, &header->maxValue) != NumberRead::kRead || header->maxValue == 0)
        return Bad("the header lacks a largest sample value from 1 to 65535");
    return ConvertResult();
}

// P1 to P6: the numbers, then the one white-space byte that ends the header.
ConvertResult ReadClassicHeader(InputStream* input, NetpbmHeader* header) {
    const char kind = header->kind;
    ConvertResult result = ReadSize(input, header);
    if (Succeeded(result) && kind != '1' && kind != '4') result = ReadMaxValue(input, header);
    if (!Succeeded(result)) return result;
    header->depth = kind == '3' || kind == '6' ? 3 : 1;
    // With '4' and '1' taken out first, '5' and '6' are the binary kinds, and '2' and '3' remain
    // as the plain ones.
    header->layout = kind == '4' ? Layout::kBits : kind == '1' ? Layout::kPlainBits
                     : kind >= '5' ? Layout::kSamples : Layout::kPlainSamples;
    if (!IsSpace(PeekByte(input))) return Bad("the header does not end in white space");
    // Just one byte is consumed: in a binary picture the next may already be a sample whose value,
    // such as 10 or 32, looks like white space.
    input->Skip(1);
    return ConvertResult();
}

// One line of a PAM header, without its line end; false at the end of the input.
bool ReadLine(InputStream* input, std::string* line) {
    line->clear();
    for (int byte = PeekByte(input); byte != '\n'; byte = PeekByte(input)) {
        if (byte == -1) return false;
        // Characters beyond the 256th are consumed but not kept, so an endless line cannot fill
        // the memory.
        if (line->size() < 256) line->push_back(static_cast<char>(byte));
        input->Skip(1);
    }
    input->Skip(1);
    return true;
}

// PAM: "TOKEN value" lines up to ENDHDR.
ConvertResult ReadPamHeader(InputStream* input, NetpbmHeader* header) {
    // Tracked apart from the values, because the header's defaults (depth 1, maxValue 1) would
    // hide a line that is absent.
    bool has[4] = {};  // WIDTH, HEIGHT, DEPTH, MAXVAL
    uint32_t* fields[4] = {&header->width, &header->height, &header->depth, &header->maxValue};
    const char* const names[4] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
    std::string line, tupleType;
    // ReadHeader has already consumed "P7", so what is left of its line must be empty.
    if (!ReadLine(input, &line) || !line.empty()) return Bad("the PAM header does not begin with a line \"P7\"");
    for (;;) {
        if (!ReadLine(input, &line)) return Bad("the PAM header has no ENDHDR line");
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t end = line.find_first_of(" \t\r", start);
        const std::string token = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string rest = end == std::string::npos ? "" : line.substr(end + 1);
        if (token == "ENDHDR") break;
        if (token == "TUPLTYPE") {
            tupleType += (tupleType.empty() ? "" : " ") + rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size()));
            continue;
        }
        const int index = static_cast<int>(std::find(names, names + 4, token) - names);
        if (index == 4) return Bad("the PAM header has an unknown line \"" + token + "\"");
        // The value gets a stream of its own, so ReadNumber stops at the end of this line; a
        // "WIDTH" without a number cannot take one from the line below.
        InputStream value(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
        // In the order of `names`: width and height take any 32-bit number, and CheckFitsCut
        // judges them later.
        const uint32_t limit = index < 2 ? kLargestNumber : index == 2 ? 4 : 65535;
        if (ReadNumber(&value, limit, fields[index]) != NumberRead::kRead)
            return Bad(std::string("the PAM header's ") + names[index] + " is not a number up to " + std::to_string(limit));
        has[index] = true;
    }
    for (int i = 0; i < 4; ++i) {
        if (!has[i]) return Bad(std::string("the PAM header lacks ") + names[i]);
    }
    // ReadNumber enforced only the upper limits, so zeros are caught here, before `maxValue`
    // becomes a divisor.
    if (header->depth == 0 || header->maxValue == 0)
        return Bad("a PAM picture has 1 to 4 samples a pixel, each up to 1 to 65535");
    header->layout = Layout::kSamples;
    return ConvertResult();
}

ConvertResult ReadHeader(InputStream* input, NetpbmHeader* header) {
    const size_t size = input->Fill(2);
    if (!HasNetpbmSignature(input->Peek(), size)) return Bad("the data does not begin with \"P1\" to \"P7\"");
    header->kind = static_cast<char>(input->Peek()[1]);
    input->Skip(2);
    return header->kind == '7' ? ReadPamHeader(input, header) : ReadClassicHeader(input, header);
}

// `row` counts from 0, so the index of the row that failed is also the number of whole rows before
// it: failing at row 3 means rows 0, 1 and 2 are whole.
ConvertResult RowsMissing(uint32_t row) {
    return Bad("the rows end early: " + std::to_string(row) + " of them are whole");
}

// P4: the rows as they are, inverted.
ConvertResult ReadBitRows(InputStream* input, BitPicture* picture) {
    const size_t rowBytes = picture->rowBytes();
    for (uint32_t r = 0; r < picture->height(); ++r) {
        uint8_t* row = picture->Row(r);
        // P4 packs its rows into whole bytes, high bit first, as the picture does, so each is read
        // in place and then inverted over itself.
        if (input->Read(row, rowBytes) != rowBytes) return RowsMissing(r);
        InvertRow(row, picture->width(), row);  // PBM's set bit is black
    }
    return ConvertResult();
}

// P1: "0" (white) and "1" (black), white space and comments between them allowed.
ConvertResult ReadPlainBitRows(InputStream* input, BitPicture* picture) {
    for (uint32_t r = 0; r < picture->height(); ++r) {
        uint8_t* row = picture->Row(r);
        // Only white pixels are set below; the black ones and the padding bits rely on this zero.
        std::fill(row, row + picture->rowBytes(), 0);
        for (uint32_t x = 0; x < picture->width(); ++x) {
            SkipSpaceAndComments(input);
            const int digit = PeekByte(input);
            if (digit == -1) return RowsMissing(r);
            if (digit != '0' && digit != '1') return Bad("a plain PBM pixel is neither 0 nor 1");
            input->Skip(1);
            // The leftmost pixel is the high bit: x = 10 falls in byte 1, with the mask 0x80 >> 2
            // = 0x20.
            if (digit == '0') row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        }
    }
    return ConvertResult();
}

// One row's samples as 16-bit numbers, scaled from 0..maxValue.
bool ReadSamples(InputStream* input, const NetpbmHeader& header, size_t count, std::vector<uint8_t>* bytes,
                 uint16_t* samples, ConvertResult* fault) {
    const uint32_t maxValue = header.maxValue;
    // Rounds to the nearest: with a maxValue of 2, the sample 1 gives (65535 + 1) / 2 = 32768.
    // Values above maxValue are clamped, or the result would not fit 16 bits. The largest sum,
    // 65535 x 65535 + 32767, still fits 32 bits.
    auto scaled = [maxValue](uint32_t value) {
        return static_cast<uint16_t>((std::min(value, maxValue) * 65535u + maxValue / 2) / maxValue);
    };
    if (header.layout == Layout::kPlainSamples) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t value = 0;
            const NumberRead read = ReadNumber(input, 65535, &value);
            // Only kNone is a fault. A number above 65535 comes back as 65535, which `scaled` then
            // clamps to maxValue.
            if (read == NumberRead::kNone) {
                *fault = PeekByte(input) == -1 ? Bad("the samples end early") : Bad("a plain sample is not a number");
                return false;
            }
            samples[i] = scaled(value);
        }
        return true;
    }
    const size_t sampleBytes = maxValue > 255 ? 2 : 1;
    // The buffer belongs to the caller and keeps its size from row to row, so it is allocated
    // once.
    bytes->resize(count * sampleBytes);
    if (input->Read(bytes->data(), bytes->size()) != bytes->size()) {
        *fault = Bad("the samples end early");
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* at = bytes->data() + i * sampleBytes;
        // The shift binds tighter than the "or": the bytes 0x01 0x2C give 256 + 44 = 300.
        samples[i] = scaled(sampleBytes == 2 ? static_cast<uint32_t>(at[0]) << 8 | at[1] : at[0]);
    }
    return true;
}

// P2, P3, P5, P6, P7: samples, with alpha composited over white, through the tone rule.
ConvertResult ReadSampleRows(InputStream* input, const NetpbmHeader& header, const ToneOptions& tone,
                             BitPicture* picture) {
    const uint32_t depth = header.depth;
    const bool hasAlpha = depth == 2 || depth == 4;
    // DecodeNetpbm has checked the width by now, so a row has at most 4 x 2048 = 8192 samples.
    const size_t rowSamples = depth * static_cast<size_t>(header.width);
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> samples(rowSamples);
    std::vector<uint16_t> rgb(3 * static_cast<size_t>(header.width));
    ToneMapper mapper(tone, picture);
    for (uint32_t y = 0; y < header.height; ++y) {
        ConvertResult fault;
        if (!ReadSamples(input, header, rowSamples, &bytes, samples.data(), &fault)) return fault;
        for (size_t x = 0; x < header.width; ++x) {
            const uint16_t* pixel = samples.data() + x * depth;
            // Alpha is the last sample of its pixel and is scaled by maxValue like the others;
            // without one the pixel counts as opaque.
            const uint32_t alpha = hasAlpha ? pixel[depth - 1] : 65535;
            for (size_t c = 0; c < 3; ++c) {
                // With a depth of 1 or 2 the single grey sample is repeated in all three channels,
                // so the mapper needs to know only RGB.
                const uint32_t value = depth >= 3 ? pixel[c] : pixel[0];
                rgb[3 * x + c] = static_cast<uint16_t>(SampleOverWhite16(value, alpha));
            }
        }
        // When the mapper wants no more rows the loop just ends; the outcome, good or bad, comes
        // from Finish.
        if (!mapper.TakeRgb16(rgb.data(), header.width, y, 0, 1)) break;
    }
    return mapper.Finish();
}

}  // namespace

bool HasNetpbmSignature(const uint8_t* data, size_t size) {
    return size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7';
}

ConvertResult EncodePbm(const BitPicture& picture, std::vector<uint8_t>* pbm) {
    if (picture.empty()) return NoPixelsFault(picture.width(), picture.height(), "a PBM");
    // The last line feed is the single white-space byte that must separate the height from the
    // bits.
    const std::string header = "P4\n" + std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n";
    const size_t rowBytes = picture.rowBytes();
    // A 10 x 3 picture takes 8 header bytes ("P4", "10 3" and two line feeds) and 3 rows of 2
    // bytes, 14 in all. It is built apart and swapped in at the end, so `pbm` keeps its content
    // when the picture is empty.
    std::vector<uint8_t> encoded(header.size() + rowBytes * picture.height());
    std::copy(header.begin(), header.end(), encoded.begin());
    for (uint32_t r = 0; r < picture.height(); ++r)
        InvertRow(picture.Row(r), picture.width(), encoded.data() + header.size() + r * rowBytes);
    pbm->swap(encoded);
    return ConvertResult();
}

ConvertResult DecodeNetpbm(InputStream* input, const ToneOptions& tone, BitPicture* picture) {
    NetpbmHeader header;
    ConvertResult result = ReadHeader(input, &header);
    if (!Succeeded(result)) return result;
    // Must come before Reset: the header may claim up to 4294967295 in each direction, and rows
    // for that must not be allocated.
    result = CheckFitsCut(header.width, header.height);
    if (!Succeeded(result)) return result;
    picture->Reset(header.width, header.height);
    switch (header.layout) {
        case Layout::kBits: return ReadBitRows(input, picture);
        case Layout::kPlainBits: return ReadPlainBitRows(input, picture);
        case Layout::kSamples:
        case Layout::kPlainSamples: break;
    }
    return ReadSampleRows(input, header, tone, picture);
}

ConvertResult DecodeNetpbm(const uint8_t* data, size_t size, BitPicture* picture) {
    InputStream input(data, size);
    return DecodeNetpbm(&input, ToneOptions(), picture);
}
