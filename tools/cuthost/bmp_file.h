// The DIB a plug-in returns, saved as a .bmp file: a 14-byte file header, the
// info block as it stands (its size from LocalSize), then the bits.
#ifndef TOOLS_CUTHOST_BMP_FILE_H
#define TOOLS_CUTHOST_BMP_FILE_H

#include <windows.h>

#include <cstdint>
#include <string>

// What the host reports of a returned DIB.
struct DibSummary {
    int32_t width;
    int32_t height;  // positive: bottom-up rows
    uint16_t bitCount;
    uint32_t colourCount;      // palette entries present in the info block
    uint32_t palette[2];       // the first two entries as 0xRRGGBB
    size_t infoBlockSize;      // LocalSize of the info block
    size_t bitsBlockSize;      // LocalSize of the bits block
    uint32_t imageSize;        // the bytes of bits written: biSizeImage, or
                               // the rows' size when an uncompressed DIB leaves it 0
};

// Reads the two blocks and writes the file. On failure *error says why and no
// file (or a partial one, when writing fails midway) is left.
bool WriteDibAsBmp(const std::wstring& path, HLOCAL info, HLOCAL bits, DibSummary* summary, std::string* error);

#endif
