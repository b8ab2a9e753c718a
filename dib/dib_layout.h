// The one-bit DIB the decode returns, in bytes: no platform types, so the
// converter writes the very same layout.
//
//   info block (48 bytes): BITMAPINFOHEADER, then two RGBQUAD palette entries
//     0  biSize 40          16 biCompression 0 (BI_RGB)   32 biClrUsed 2
//     4  biWidth            20 biSizeImage height*stride  36 biClrImportant 2
//     8  biHeight (>0)      24 biXPelsPerMeter 0          40 palette 0: black
//     12 biPlanes 1         28 biYPelsPerMeter 0          44 palette 1: white
//     14 biBitCount 1
//   bits block: height rows of stride bytes, bottom row first.
#ifndef DIB_DIB_LAYOUT_H
#define DIB_DIB_LAYOUT_H

#include <cstddef>
#include <cstdint>

constexpr size_t kDibInfoHeaderSize = 40;
constexpr size_t kDibInfoBlockSize = 48;

// Bytes in one DIB row: the row bytes rounded up to a multiple of 4.
size_t DibStride(uint32_t width);

// height x stride, in a type that cannot wrap for any 16-bit width and height.
uint64_t DibImageSize(uint32_t width, uint32_t height);

// Writes every field but biWidth, biHeight and biSizeImage.
void WriteDibFixedFields(uint8_t* info);

// Writes biWidth, biHeight and biSizeImage.
void WriteDibPictureSize(uint8_t* info, uint32_t width, uint32_t height);

#endif
