// GetPicture: a CUT picture, from a file or from memory, as a one-bit DIB in
// two movable local-memory blocks that the host owns on success.
//
// The order of the checks is part of the interface: the info block comes
// first (4 when it cannot be had), then the file's view (5), then the 64-byte
// minimum (8), the signature (2), the bits block (4) and the records (3).
#include "picture/get_picture.h"

#include "cut/cut_decode.h"
#include "cut/cut_format.h"
#include "cut/result_code.h"
#include "picture/dib_layout.h"
#include "picture/spi_interface.h"

int GetPictureFromInput(const InputSource& input, HLOCAL* infoOut, HLOCAL* bitsOut) {
    *bitsOut = nullptr;
    HLOCAL infoBlock = LocalAlloc(LMEM_MOVEABLE, kDibInfoBlockSize);
    *infoOut = infoBlock;
    if (infoBlock == nullptr) return kResultOutOfMemory;
    uint8_t* info = static_cast<uint8_t*>(LocalLock(infoBlock));
    if (info == nullptr) {
        LocalFree(infoBlock);
        *infoOut = nullptr;
        return kResultOutOfMemory;
    }
    WriteDibFixedFields(info);

    int result = kResultSuccess;
    MappedFile mapped = {INVALID_HANDLE_VALUE, nullptr, nullptr, 0};
    ByteRange data = {nullptr, 0};
    if (input.isFile) {
        if (!MapInputFile(input, &mapped)) {
            result = kResultMemoryError;
        } else if (!RangeFromOffset(mapped.view, mapped.size, input.length, &data)) {
            result = kResultInternalError;  // a negative offset, or one past the end
        }
    } else if (input.length < 0) {
        result = kResultInternalError;
    } else {
        data.start = static_cast<const uint8_t*>(input.buffer);
        data.size = static_cast<size_t>(input.length);
    }
    if (result == kResultSuccess && data.size < kCutMinimumDataSize) result = kResultInternalError;
    if (result == kResultSuccess && !HasCutSignature(data.start)) result = kResultNotCutPicture;

    CutHeader header = {0, 0};
    HLOCAL bitsBlock = nullptr;
    if (result == kResultSuccess) {
        header = ReadCutHeader(data.start);
        WriteDibPictureSize(info, header);
        // Wider rows than the 256-byte working buffers hold: refused before allocating.
        if (header.width > kCutMaxWidth) result = kResultNotCutPicture;
    }
    if (result == kResultSuccess) {
        // At most 65535 rows of 256 bytes: the size fits 32 bits, checked all the same.
        const uint64_t imageSize = DibImageSize(header);
        if (imageSize > 0xFFFFFFFFu) result = kResultOutOfMemory;
        else bitsBlock = LocalAlloc(LMEM_MOVEABLE, static_cast<SIZE_T>(imageSize));
        *bitsOut = bitsBlock;
        if (bitsBlock == nullptr) result = kResultOutOfMemory;
    }
    if (result == kResultSuccess) {
        // A movable block of 0 bytes has no address: only then may the lock give null.
        uint8_t* bits = static_cast<uint8_t*>(LocalLock(bitsBlock));
        const size_t stride = DibStride(header.width);
        if (bits == nullptr && DibImageSize(header) != 0) {
            result = kResultOutOfMemory;
        } else {
            const uint8_t* records = data.start + kCutRecordsOffset;
            result = DecodeCutRows(records, data.start + data.size, header, bits, stride, nullptr);
        }
        if (bits != nullptr) LocalUnlock(bitsBlock);
    }

    CloseMappedFile(&mapped);
    LocalUnlock(infoBlock);
    if (result != kResultSuccess) {
        LocalFree(infoBlock);
        if (bitsBlock != nullptr) LocalFree(bitsBlock);
        *infoOut = nullptr;
        *bitsOut = nullptr;
    }
    return result;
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
