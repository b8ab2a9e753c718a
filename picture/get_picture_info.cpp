// GetPictureInfo: a CUT picture's size and depth, without decoding it.
//
// File input reads the first 64 bytes of the picture data with an ordinary
// read into a buffer of its own; memory input reads the header in place.
// Whatever GetPicture would refuse by the header alone is refused here too,
// so that a host never learns the size of a picture it cannot then open:
// fewer than 64 bytes, no signature, wider than the decoder reads, no pixels.
#include "picture/get_picture_info.h"

#include <cstring>

#include "cutload.h"
#include "picture/result_code.h"

namespace {

// Reads up to 64 bytes at the input's offset; false when the file cannot be
// opened, the offset cannot be reached or the read fails.
bool ReadHeaderFromFile(const InputSource& input, uint8_t* header, size_t* headerSize) {
    if (input.length < 0) return false;
    const HANDLE file = OpenInputFile(input, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    // A position that cannot be reached would read the header from elsewhere.
    DWORD bytesRead = 0;
    const BOOL readOk = SeekInputFile(file, static_cast<uint64_t>(input.length)) &&
                        ReadFile(file, header, static_cast<DWORD>(CUTLOAD_MIN_DATA_SIZE), &bytesRead, nullptr);
    CloseHandle(file);
    if (!readOk) return false;
    *headerSize = bytesRead;
    return true;
}

}  // namespace

int GetPictureInfoFromInput(const InputSource& input, PictureInfo* info) {
    if (info == nullptr) return kResultInternalError;
    uint8_t headerBuffer[CUTLOAD_MIN_DATA_SIZE];
    ByteRange header = {headerBuffer, 0};
    if (input.isFile) {
        if (!ReadHeaderFromFile(input, headerBuffer, &header.size)) return kResultFileReadError;
    } else {
        header = MemoryRange(input);
    }
    cutload_info cut;
    const cutload_status checked = cutload_read_info(header.start, header.size, &cut);
    if (checked != CUTLOAD_OK) return InfoResultOf(checked);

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
