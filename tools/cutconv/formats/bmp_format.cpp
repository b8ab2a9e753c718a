#include "formats/bmp_format.h"

#include <cstring>

#include "dib/dib_layout.h"

namespace {
void PutLittle32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

ConvertResult EncodeBmp(const BitPicture& picture, std::vector<uint8_t>* bmp) {
    const size_t stride = DibStride(picture.width());
    const size_t rowBytes = picture.rowBytes();
    const size_t bitsOffset = kBmpFileHeaderSize + kDibInfoBlockSize;
    // At most 65535 rows of 256 bytes: the file size fits the header's 32 bits.
    const size_t fileSize = bitsOffset + static_cast<size_t>(DibImageSize(picture.width(), picture.height()));

    std::vector<uint8_t> encoded(fileSize, 0);
    encoded[0] = 'B';
    encoded[1] = 'M';
    PutLittle32(&encoded[2], static_cast<uint32_t>(fileSize));
    PutLittle32(&encoded[10], static_cast<uint32_t>(bitsOffset));  // bytes 6 to 9 are reserved, zero
    WriteDibFixedFields(&encoded[kBmpFileHeaderSize]);
    WriteDibPictureSize(&encoded[kBmpFileHeaderSize], picture.width(), picture.height());
    for (uint32_t r = 0; r < picture.height() && rowBytes != 0; ++r) {
        uint8_t* dibRow = encoded.data() + bitsOffset + (picture.height() - 1 - r) * stride;
        std::memcpy(dibRow, picture.Row(r), rowBytes);
    }
    bmp->swap(encoded);
    return ConvertResult();
}
