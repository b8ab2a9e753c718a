/*
 * Checks the two memory blocks of a returned DIB and writes them to disk behind a newly built file
 * header. WriteDibAsBmp locks the blocks, has ReadDibSummary work out the picture's dimensions and
 * byte count, compares that count with the real block size, and only then calls WriteWholeFile.
 * The first step that fails sets the error text and the later ones are skipped, while the
 * unlocking at the end still runs.
 */
#include "tools/cuthost/bmp_file.h"

#include <cstring>
#include <vector>

#include "tools/cuthost/host_text.h"

// The struct is written byte for byte, so padding in it would shift everything behind it.
static_assert(sizeof(BITMAPFILEHEADER) == 14, "the file header of a .bmp file is 14 bytes");

namespace {

// Fills the summary from a locked info block; false when it cannot be a DIB.
bool ReadDibSummary(const uint8_t* info, size_t infoSize, DibSummary* summary, std::string* error) {
    if (infoSize < sizeof(BITMAPINFOHEADER)) {
        *error = "the info block holds " + std::to_string(infoSize) + " bytes, fewer than a BITMAPINFOHEADER";
        return false;
    }
    BITMAPINFOHEADER header;
    // Copied out instead of cast, so the byte pointer needs no particular alignment.
    std::memcpy(&header, info, sizeof header);
    summary->width = header.biWidth;
    summary->height = header.biHeight;
    summary->bitCount = header.biBitCount;
    summary->imageSize = header.biSizeImage;
    // A row of 5 pixels at 24 bits has 120 bits: (120 + 31) / 32 gives 4 words, so 16 bytes. A
    // compressed DIB that states no size keeps 0, as its size cannot be computed from the
    // dimensions.
    if (summary->imageSize == 0 && header.biCompression == BI_RGB) {
        // Uncompressed DIBs may leave biSizeImage 0: the rows, each padded to 4 bytes.
        const uint64_t stride = ((static_cast<uint64_t>(header.biWidth < 0 ? 0 : header.biWidth) *
                                  header.biBitCount + 31) / 32) * 4;
        // A negative height marks top-down rows. It is widened before the sign changes because the
        // lowest 32-bit value has no positive counterpart in 32 bits.
        const uint64_t rows = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
        if (stride * rows > 0xFFFFFFFFu) {
            *error = "the picture's rows do not fit in a .bmp file";
            return false;
        }
        summary->imageSize = static_cast<uint32_t>(stride * rows);
    }
    // Limited to the block, so that the subtraction below cannot wrap. A 48-byte block with a
    // 40-byte header leaves 8 bytes, which is 2 palette entries.
    const size_t headerSize = header.biSize < infoSize ? header.biSize : infoSize;
    summary->colourCount = static_cast<uint32_t>((infoSize - headerSize) / sizeof(RGBQUAD));
    for (uint32_t i = 0; i < 2; ++i) {
        summary->palette[i] = 0;
        if (i >= summary->colourCount) continue;
        RGBQUAD entry;
        std::memcpy(&entry, info + headerSize + i * sizeof(RGBQUAD), sizeof entry);
        // Red 255, green 128 and blue 0 become 0xFF8000.
        summary->palette[i] = (uint32_t{entry.rgbRed} << 16) | (uint32_t{entry.rgbGreen} << 8) | entry.rgbBlue;
    }
    return true;
}

// `parts` and `sizes` run in parallel, and each size must fit in a DWORD. An existing file at the
// path is replaced.
bool WriteWholeFile(const std::wstring& path, const std::vector<const void*>& parts,
                    const std::vector<size_t>& sizes, std::string* error) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = "cannot create " + Utf8FromWide(path) + ": " + SystemErrorText(GetLastError());
        return false;
    }
    bool ok = true;
    for (size_t i = 0; ok && i < parts.size(); ++i) {
        DWORD written = 0;
        ok = WriteFile(file, parts[i], static_cast<DWORD>(sizes[i]), &written, nullptr) && written == sizes[i];
    }
    if (!ok) *error = "cannot write " + Utf8FromWide(path) + ": " + SystemErrorText(GetLastError());
    // The close runs whether or not the writes succeeded; testing `ok` second keeps an earlier
    // write error from being overwritten.
    if (!CloseHandle(file) && ok) {
        *error = "cannot close " + Utf8FromWide(path) + ": " + SystemErrorText(GetLastError());
        ok = false;
    }
    // Deleting has to wait for the close, because the file was opened without sharing.
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

}  // namespace

// The blocks remain the caller's to free, on success and on failure alike.
bool WriteDibAsBmp(const std::wstring& path, HLOCAL info, HLOCAL bits, DibSummary* summary, std::string* error) {
    *summary = DibSummary{};
    if (info == nullptr || bits == nullptr) {
        *error = "the plug-in reported success but returned a null block";
        return false;
    }
    summary->infoBlockSize = LocalSize(info);
    summary->bitsBlockSize = LocalSize(bits);
    const uint8_t* infoBytes = static_cast<const uint8_t*>(LocalLock(info));
    const uint8_t* bitsBytes = static_cast<const uint8_t*>(LocalLock(bits));
    bool ok = infoBytes != nullptr && bitsBytes != nullptr;
    if (!ok) *error = "cannot lock a result block: " + SystemErrorText(GetLastError());
    if (ok) ok = ReadDibSummary(infoBytes, summary->infoBlockSize, summary, error);
    // A bits block may be larger than the picture; only `imageSize` bytes of it reach the file.
    if (ok && summary->bitsBlockSize < summary->imageSize) {
        *error = "the bits block holds " + std::to_string(summary->bitsBlockSize) + " bytes, fewer than the " +
                 std::to_string(summary->imageSize) + " of the picture";
        ok = false;
    }
    if (ok && summary->infoBlockSize > 0xFFFFFFFFu - sizeof(BITMAPFILEHEADER) - summary->imageSize) {
        *error = "the picture does not fit in a .bmp file";
        ok = false;
    }
    if (ok) {
        BITMAPFILEHEADER fileHeader = {};
        fileHeader.bfType = 0x4D42;  // "BM"
        // The bits follow the whole info block, palette included: 14 + 48 puts them at offset 62.
        fileHeader.bfOffBits = static_cast<DWORD>(sizeof fileHeader + summary->infoBlockSize);
        fileHeader.bfSize = fileHeader.bfOffBits + summary->imageSize;
        ok = WriteWholeFile(path, {&fileHeader, infoBytes, bitsBytes},
                            {sizeof fileHeader, summary->infoBlockSize, summary->imageSize}, error);
    }
    // Each block is unlocked only if its own lock worked, as one may have failed without the
    // other.
    if (infoBytes != nullptr) LocalUnlock(info);
    if (bitsBytes != nullptr) LocalUnlock(bits);
    return ok;
}
