#include "formats/netpbm_format.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

bool IsSpace(uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
}

// Skips white space and "#" comments, then reads a decimal number; false when
// there is none or it exceeds `limit`.
bool ReadHeaderNumber(const uint8_t* data, size_t size, size_t* position, uint32_t limit, uint32_t* value) {
    size_t at = *position;
    while (at < size && (IsSpace(data[at]) || data[at] == '#')) {
        if (data[at] == '#') {
            while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
        } else {
            ++at;
        }
    }
    if (at >= size || data[at] < '0' || data[at] > '9') return false;
    uint64_t number = 0;
    while (at < size && data[at] >= '0' && data[at] <= '9') {
        number = number * 10 + static_cast<uint64_t>(data[at] - '0');
        if (number > limit) return false;
        ++at;
    }
    *value = static_cast<uint32_t>(number);
    *position = at;
    return true;
}

ConvertResult Bad(const std::string& detail) { return Fault(ConvertFault::kBadNetpbm, detail); }

struct NetpbmHeader {
    char kind;  // '4', '5' or '6'
    uint32_t width, height, maxValue;
};

// The header, consumed from the stream with its one closing white-space byte.
ConvertResult ReadHeader(InputStream* input, NetpbmHeader* header) {
    const size_t size = input->Fill(InputStream::kBufferSize);
    const uint8_t* data = input->Peek();
    if (!HasNetpbmSignature(data, size)) return Bad("the data does not begin with \"P4\", \"P5\" or \"P6\"");
    header->kind = static_cast<char>(data[1]);
    if (header->kind < '4') {
        return Bad(std::string("plain netpbm (P") + header->kind + ") is not read; convert it to P" +
                   static_cast<char>(header->kind + 3) + " first");
    }
    size_t position = 2;
    // Generous limits, so that a size too large for CUT is named as such.
    if (!ReadHeaderNumber(data, size, &position, 1u << 30, &header->width) ||
        !ReadHeaderNumber(data, size, &position, 1u << 30, &header->height)) {
        return Bad("the header lacks a width and height");
    }
    header->maxValue = 1;
    if (header->kind != '4' && (!ReadHeaderNumber(data, size, &position, 65535, &header->maxValue) ||
                                header->maxValue == 0)) {
        return Bad("the header lacks a largest sample value from 1 to 65535");
    }
    if (position >= size || !IsSpace(data[position])) return Bad("the header does not end in white space");
    input->Skip(position + 1);  // exactly one white-space byte separates the header from the rows
    return ConvertResult();
}

ConvertResult RowsMissing(uint64_t needed, uint64_t there) {
    return Bad("the rows need " + std::to_string(needed) + " bytes, " + std::to_string(there) + " are there");
}

ConvertResult ReadBitRows(InputStream* input, BitPicture* picture) {
    const size_t rowBytes = picture->rowBytes();
    for (uint32_t r = 0; r < picture->height(); ++r) {
        uint8_t* row = picture->Row(r);
        const size_t got = input->Read(row, rowBytes);
        if (got != rowBytes) return RowsMissing(static_cast<uint64_t>(rowBytes) * picture->height(), r * rowBytes + got);
        InvertRow(row, picture->width(), row);  // PBM's set bit is black
    }
    return ConvertResult();
}

ConvertResult ReadSampleRows(InputStream* input, const NetpbmHeader& header, const ToneOptions& tone,
                             BitPicture* picture) {
    const size_t channels = header.kind == '6' ? 3 : 1;
    const size_t sampleBytes = header.maxValue > 255 ? 2 : 1;
    const size_t rowSamples = channels * header.width;
    const size_t rowBytes = rowSamples * sampleBytes;
    std::vector<uint8_t> samples(rowBytes);
    std::vector<uint8_t> rgb(3 * static_cast<size_t>(header.width));
    ToneMapper mapper(tone, picture);
    for (uint32_t y = 0; y < header.height; ++y) {
        const size_t got = input->Read(samples.data(), rowBytes);
        if (got != rowBytes) return RowsMissing(static_cast<uint64_t>(rowBytes) * header.height, y * rowBytes + got);
        for (size_t i = 0; i < rowSamples; ++i) {
            uint32_t value = sampleBytes == 2 ? (samples[2 * i] << 8 | samples[2 * i + 1]) : samples[i];
            value = std::min(value, header.maxValue);
            const uint8_t scaled = static_cast<uint8_t>((value * 255 + header.maxValue / 2) / header.maxValue);
            if (channels == 3) {
                rgb[i] = scaled;
            } else {
                rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = scaled;
            }
        }
        if (!mapper.TakeRgb(rgb.data(), header.width, y, 0, 1)) break;
    }
    return mapper.Finish();
}

}  // namespace

bool HasNetpbmSignature(const uint8_t* data, size_t size) {
    return size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6';
}

ConvertResult EncodePbm(const BitPicture& picture, std::vector<uint8_t>* pbm) {
    if (picture.empty()) return NoPixelsFault(picture.width(), picture.height(), "a PBM");
    const std::string header = "P4\n" + std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n";
    const size_t rowBytes = picture.rowBytes();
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
    result = CheckFitsCut(header.width, header.height);
    if (!Succeeded(result)) return result;
    picture->Reset(header.width, header.height);
    return header.kind == '4' ? ReadBitRows(input, picture) : ReadSampleRows(input, header, tone, picture);
}

ConvertResult DecodeNetpbm(const uint8_t* data, size_t size, BitPicture* picture) {
    InputStream input(data, size);
    return DecodeNetpbm(&input, ToneOptions(), picture);
}
