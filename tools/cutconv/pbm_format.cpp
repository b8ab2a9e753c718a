#include "tools/cutconv/pbm_format.h"

#include <string>
#include <utility>

#include "cut/cut_format.h"

namespace {

bool IsPbmSpace(uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
}

// Skips white space and "#" comments, then reads a decimal number; false when
// there is none or it exceeds `limit`.
bool ReadHeaderNumber(const uint8_t* data, size_t size, size_t* position, uint32_t limit, uint32_t* value) {
    size_t at = *position;
    while (at < size && (IsPbmSpace(data[at]) || data[at] == '#')) {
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

}  // namespace

bool HasPbmSignature(const uint8_t* data, size_t size) {
    return size >= 2 && data[0] == 'P' && (data[1] == '4' || data[1] == '1');
}

ConvertResult EncodePbm(const BitPicture& picture, std::vector<uint8_t>* pbm) {
    if (picture.width == 0 || picture.height == 0) {
        return Fault(ConvertFault::kNoPixels, std::to_string(picture.width) + " x " +
                                                  std::to_string(picture.height) + " pixels; a PBM needs at least one");
    }
    const std::string header = "P4\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
    std::vector<uint8_t> encoded(header.begin(), header.end());
    const size_t rowBytes = PictureRowBytes(picture);
    const uint8_t lastByteMask = LastByteMask(picture.width);
    encoded.reserve(encoded.size() + picture.rows.size());
    for (size_t i = 0; i < picture.rows.size(); ++i) {
        uint8_t black = static_cast<uint8_t>(~picture.rows[i]);
        if (i % rowBytes == rowBytes - 1) black &= lastByteMask;
        encoded.push_back(black);
    }
    pbm->swap(encoded);
    return ConvertResult();
}

ConvertResult DecodePbm(const uint8_t* data, size_t size, BitPicture* picture) {
    if (!HasPbmSignature(data, size)) return Fault(ConvertFault::kBadPbm, "the data does not begin with \"P4\"");
    if (data[1] == '1') return Fault(ConvertFault::kBadPbm, "plain PBM (P1) is not read; convert it to P4 first");
    size_t position = 2;
    uint32_t width = 0;
    uint32_t height = 0;
    // Read with generous limits, so that a size too large for CUT is named as such.
    if (!ReadHeaderNumber(data, size, &position, 1u << 30, &width) ||
        !ReadHeaderNumber(data, size, &position, 1u << 30, &height)) {
        return Fault(ConvertFault::kBadPbm, "the header lacks a width and height");
    }
    if (position >= size || !IsPbmSpace(data[position])) {
        return Fault(ConvertFault::kBadPbm, "the header does not end in white space");
    }
    ++position;  // exactly one white-space byte separates the header from the rows
    if (width > kCutMaxWidth) {
        return Fault(ConvertFault::kTooWide,
                     std::to_string(width) + " pixels wide; a CUT picture is at most 2048 pixels wide");
    }
    if (height > 0xFFFF) {
        return Fault(ConvertFault::kCannotEncode, std::to_string(height) + " rows; a CUT picture has at most 65535");
    }
    BitPicture read;
    read.width = width;
    read.height = height;
    const size_t rowBytes = PictureRowBytes(read);
    const size_t needed = rowBytes * height;
    if (size - position < needed) {
        return Fault(ConvertFault::kBadPbm, "the rows need " + std::to_string(needed) + " bytes, " +
                                                std::to_string(size - position) + " are there");
    }
    const uint8_t lastByteMask = LastByteMask(width);
    read.rows.resize(needed);
    for (size_t i = 0; i < needed; ++i) {
        uint8_t white = static_cast<uint8_t>(~data[position + i]);
        if (i % rowBytes == rowBytes - 1) white &= lastByteMask;
        read.rows[i] = white;
    }
    *picture = std::move(read);
    return ConvertResult();
}
