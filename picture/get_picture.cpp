// GetPicture: a CUT picture, from a file or from memory, as a one-bit DIB in
// two movable local-memory blocks that the host owns on success.
//
// The checks come in the order hosts have always seen: the info block first
// (4 when it cannot be had), then the file's window, read or viewed (5), the 64-byte minimum
// (8), the header (2), the bits block (4) and the records (3). Hosts that try
// their plug-ins in turn act on the first code they get.
#include "picture/get_picture.h"

#include <cstring>

#include "cutload.h"
#include "dib/dib_layout.h"
#include "picture/local_block.h"
#include "picture/result_code.h"
#include "protocol/spi_interface.h"

namespace {

// Pad bytes past each row's row bytes up to the stride: zero, so that two
// decodes of one picture give the same bits block.
void ClearPadBytes(uint8_t* bits, uint32_t height, size_t stride, size_t rowBytes) {
    if (stride == rowBytes) return;
    for (uint32_t r = 0; r < height; ++r) std::memset(bits + r * stride + rowBytes, 0, stride - rowBytes);
}

}  // namespace

int GetPictureFromInput(const InputSource& input, HLOCAL* infoOut, HLOCAL* bitsOut) {
    if (infoOut == nullptr || bitsOut == nullptr) return kResultInternalError;
    *infoOut = nullptr;
    *bitsOut = nullptr;

    OwnedBlock infoBlock(kDibInfoBlockSize);
    if (infoBlock.handle() == nullptr) return kResultOutOfMemory;
    const BlockLock info(infoBlock);
    if (info.bytes() == nullptr) return kResultOutOfMemory;
    WriteDibFixedFields(info.bytes());

    PictureWindow window;
    ByteRange data = MemoryRange(input);
    if (input.isFile) {
        const WindowResult opened = window.Open(input);
        if (opened == WindowResult::kCannotView) return kResultMemoryError;
        if (opened == WindowResult::kBadOffset) return kResultInternalError;
        data = window.data();
    }

    cutload_info header;
    const cutload_status checked = cutload_read_info(data.start, data.size, &header);
    if (checked != CUTLOAD_OK) return PictureResultOf(checked);
    WriteDibPictureSize(info.bytes(), header.width, header.height);

    // At most 65535 rows of 256 bytes: the size fits 32 bits, checked all the same.
    const uint64_t imageSize = DibImageSize(header.width, header.height);
    if (imageSize > 0xFFFFFFFFu) return kResultOutOfMemory;
    OwnedBlock bitsBlock(static_cast<SIZE_T>(imageSize));
    if (bitsBlock.handle() == nullptr) return kResultOutOfMemory;
    const BlockLock bits(bitsBlock);
    if (bits.bytes() == nullptr) return kResultOutOfMemory;

    // Bottom-up: the top row, the first record, fills the last DIB row in memory.
    const size_t stride = DibStride(header.width);
    uint8_t* topRow = bits.bytes() + (header.height - 1) * stride;
    const cutload_status decoded = cutload_decode(data.start, data.size, topRow,
                                                  -static_cast<ptrdiff_t>(stride), nullptr);
    if (decoded != CUTLOAD_OK) return PictureResultOf(decoded);
    ClearPadBytes(bits.bytes(), header.height, stride, header.row_bytes);

    *infoOut = infoBlock.HandOver();
    *bitsOut = bitsBlock.HandOver();
    return kResultSuccess;  // the locks are undone on the way out
}

SPI_EXPORT int SPI_CALL GetPicture(LPCSTR buffer, LONG_PTR length, unsigned flags,
                                   HLOCAL* infoOut, HLOCAL* bitsOut, SpiProgressCallback,
                                   LONG_PTR) {
    const InputSource input = MakeInputSource(buffer, NameEncoding::kAnsi, length, flags);
    return GetPictureFromInput(input, infoOut, bitsOut);
}

SPI_EXPORT int SPI_CALL GetPictureW(LPCWSTR buffer, LONG_PTR length, unsigned flags,
                                    HLOCAL* infoOut, HLOCAL* bitsOut, SpiProgressCallback,
                                    LONG_PTR) {
    const InputSource input = MakeInputSource(buffer, NameEncoding::kWide, length, flags);
    return GetPictureFromInput(input, infoOut, bitsOut);
}
