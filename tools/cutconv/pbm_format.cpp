/*
 * Converts between pictures in memory and binary PBM files, inverting the bits each way because
 * the two give a set bit opposite meanings. Decoding checks the signature, reads the two header
 * numbers with a shared position, checks the size limits, and only then computes and copies the
 * rows. Both directions build their result in a local object, so the caller's output is unchanged
 * after a fault.
 */
#include "tools/cutconv/pbm_format.h"

#include <algorithm>
#include <string>
#include <utility>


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
        // Checking the limit after each digit stops a long run of digits early, so the 64-bit
        // number cannot overflow.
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
    // "P1" counts as well, so that DecodePbm can refuse it with a message of its own.
    return size >= 2 && data[0] == 'P' && (data[1] == '4' || data[1] == '1');
}

ConvertResult EncodePbm(const BitPicture& picture, std::vector<uint8_t>* pbm) {
    if (picture.width == 0 || picture.height == 0) {
        return Fault(ConvertFault::kNoPixels, std::to_string(picture.width) + " x " +
                                                  std::to_string(picture.height) + " pixels; a PBM needs at least one");
    }
    // A picture 10 wide and 2 high gets the 8-byte header "P4\n10 2\n"; its rows take 2 bytes
    // each, which makes 12 bytes in all.
    const std::string header = "P4\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
    std::vector<uint8_t> encoded(header.size() + picture.rows.size());
    std::copy(header.begin(), header.end(), encoded.begin());
    InvertRows(picture.rows.data(), picture.rows.size(), picture.width, encoded.data() + header.size());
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
    // A comment directly after the height is refused, as what follows the one separator is already
    // pixel data.
    if (position >= size || !IsPbmSpace(data[position])) {
        return Fault(ConvertFault::kBadPbm, "the header does not end in white space");
    }
    ++position;  // exactly one white-space byte separates the header from the rows
    // This must come before the multiplication below: with at most 2048 x 65535 pixels, the rows
    // need no more than 256 * 65535 = 16776960 bytes.
    const ConvertResult fits = CheckFitsCut(width, height);
    if (!Succeeded(fits)) return fits;
    BitPicture read;
    read.width = width;
    read.height = height;
    const size_t rowBytes = PictureRowBytes(read);
    const size_t needed = rowBytes * height;
    // `position` is at most `size` here, so the subtraction cannot wrap. Bytes beyond the rows are
    // ignored.
    if (size - position < needed) {
        return Fault(ConvertFault::kBadPbm, "the rows need " + std::to_string(needed) + " bytes, " +
                                                std::to_string(size - position) + " are there");
    }
    read.rows.resize(needed);
    InvertRows(data + position, needed, width, read.rows.data());  // PBM's set bit is black
    *picture = std::move(read);
    return ConvertResult();
}
