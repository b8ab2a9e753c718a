// GetPictureInfo: a CUT picture's size and depth, without decoding it.
//
// File input reads the first 64 bytes of the picture data with an ordinary
// read into a buffer of its own; memory input reads the header in place.
// Fewer than 64 bytes of header is not a CUT picture (2): nothing past what
// was given or read is looked at.
#include "picture/get_picture_info.h"

#include <cstring>

#include "cut/cut_format.h"
#include "cut/result_code.h"

namespace {

// Reads up to 64 bytes at the input's offset; false when the file cannot be
// opened, the offset cannot be reached or the read fails.
bool ReadHeaderFromFile(const InputSource& input, uint8_t* header, size_t* headerSize) {
    if (input.length < 0) return false;
    const HANDLE file = OpenInputFile(input, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The offset may exceed 32 bits in a 64-bit host: pass the high word too.
    const uint64_t offset = static_cast<uint64_t>(input.length);
    LONG offsetHigh = static_cast<LONG>(offset >> 32);
    SetFilePointer(file, static_cast<LONG>(static_cast<uint32_t>(offset)), &offsetHigh, FILE_BEGIN);
    DWORD bytesRead = 0;
    const BOOL readOk = ReadFile(file, header, static_cast<DWORD>(kCutMinimumDataSize), &bytesRead, nullptr);
    CloseHandle(file);
    if (!readOk) return false;
    *headerSize = bytesRead;
    return true;
}

}  // namespace

int GetPictureInfoFromInput(const InputSource& input, PictureInfo* info) {
    uint8_t headerBuffer[kCutMinimumDataSize];
    const uint8_t* header = headerBuffer;
    size_t headerSize = 0;
    if (input.isFile) {
        if (!ReadHeaderFromFile(input, headerBuffer, &headerSize)) return kResultFileReadError;
    } else {
        header = static_cast<const uint8_t*>(input.buffer);
        headerSize = input.length < 0 ? 0 : static_cast<size_t>(input.length);
    }
    if (header == nullptr || headerSize < kCutMinimumDataSize || !HasCutSignature(header))
        return kResultNotCutPicture;

    const CutHeader cut = ReadCutHeader(header);
    PictureInfo filled;
    std::memset(&filled, 0, sizeof filled);
    filled.left = 0;
    filled.top = 0;
    filled.width = cut.width;
    filled.height = cut.height;
    filled.horizontalDensity = 100;
    filled.verticalDensity = 100;
    filled.bitsPerPixel = 1;
    filled.text = nullptr;
    std::memcpy(info, &filled, sizeof filled);
    return kResultSuccess;
}

SPI_EXPORT int SPI_CALL GetPictureInfo(LPCSTR buffer, LONG_PTR length, unsigned flags,
                                       PictureInfo* info) {
    return GetPictureInfoFromInput(MakeInputSource(buffer, NameEncoding::kAnsi, length, flags), info);
}

SPI_EXPORT int SPI_CALL GetPictureInfoW(LPCWSTR buffer, LONG_PTR length, unsigned flags,
                                        PictureInfo* info) {
    return GetPictureInfoFromInput(MakeInputSource(buffer, NameEncoding::kWide, length, flags), info);
}
