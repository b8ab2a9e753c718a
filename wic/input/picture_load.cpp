#include "input/picture_load.h"

#include <algorithm>
#include <utility>

namespace {

// The first block for a source that does not know its size; it doubles while
// bytes come, so that a small picture costs a small block.
constexpr size_t kFirstBlock = 64 * 1024;
// A source whose size was known is asked once more past that size, into a
// scratch buffer this long, in case it held more than it said.
constexpr size_t kProbeBytes = 4096;

constexpr LoadResult kLoaded = {LoadFault::kNone, CUTLOAD_OK, 0};

LoadResult Refused(cutload_status status) { return {LoadFault::kRefused, status, 0}; }
LoadResult SourceFailed(int32_t code) { return {LoadFault::kSourceFailed, CUTLOAD_OK, code}; }
LoadResult OutOfMemory() { return {LoadFault::kOutOfMemory, CUTLOAD_OK, 0}; }

// Fills `buffer` up to `wanted` bytes, or until the source ends.
int32_t ReadUpTo(const ByteSource& source, uint8_t* buffer, size_t wanted, size_t* have) {
    *have = 0;
    while (*have < wanted) {
        size_t got = 0;
        const int32_t code = source.read(source.context, buffer + *have, wanted - *have, &got);
        if (code != 0) return code;
        if (got == 0) break;
        *have += std::min(got, wanted - *have);
    }
    return 0;
}

// The most bytes the picture can occupy: the header and `height` records of
// the longest kind, and never fewer than the 64 bytes every picture has.
size_t PictureReach(uint32_t height) {
    return std::max<size_t>(CUTLOAD_MIN_DATA_SIZE,
                            CUTLOAD_RECORDS_OFFSET + size_t{height} * CUTLOAD_MAX_RECORD_SIZE);
}

// The block for all the bytes: the source's size when it says one, else a
// first block that grows.
size_t FirstBlockSize(uint64_t sourceSize, size_t reach) {
    if (sourceSize == kUnknownSourceSize) return std::min(reach, kFirstBlock);
    return static_cast<size_t>(std::clamp<uint64_t>(sourceSize, CUTLOAD_MIN_DATA_SIZE, reach));
}

LoadResult ReadRest(const ByteSource& source, size_t reach, PictureBytes* bytes) {
    const bool sizeKnown = source.size != kUnknownSourceSize;
    if (!bytes->block.Resize(FirstBlockSize(source.size, reach))) return OutOfMemory();
    bool probed = false;
    while (bytes->size < reach) {
        if (bytes->size == bytes->block.size()) {
            if (sizeKnown && !probed) {
                // Everything the source said it holds is here: make sure it
                // has ended before taking a bigger block.
                probed = true;
                uint8_t probe[kProbeBytes];
                size_t got = 0;
                const int32_t code = ReadUpTo(source, probe, std::min(kProbeBytes, reach - bytes->size), &got);
                if (code != 0) return SourceFailed(code);
                if (got == 0) break;
                if (!bytes->block.Resize(std::min(reach, bytes->size + std::max(got, bytes->size))))
                    return OutOfMemory();
                std::copy(probe, probe + got, bytes->block.data() + bytes->size);
                bytes->size += got;
                continue;
            }
            if (!bytes->block.Resize(std::min(reach, 2 * bytes->block.size()))) return OutOfMemory();
        }
        size_t got = 0;
        const size_t room = bytes->block.size() - bytes->size;
        const int32_t code = source.read(source.context, bytes->block.data() + bytes->size, room, &got);
        if (code != 0) return SourceFailed(code);
        if (got == 0) break;
        bytes->size += std::min(got, room);
    }
    return kLoaded;
}

// The first 64 bytes, as far as there are any, and what the library says of them.
LoadResult ReadHead(const ByteSource& source, uint8_t (&head)[CUTLOAD_MIN_DATA_SIZE], size_t* have,
                    cutload_info* info) {
    const int32_t code = ReadUpTo(source, head, sizeof head, have);
    if (code != 0) return SourceFailed(code);
    const cutload_status status = cutload_read_info(head, *have, info);
    if (status != CUTLOAD_OK) return Refused(status);
    return kLoaded;
}

}  // namespace

LoadResult ReadPictureHeader(const ByteSource& source, cutload_info* info) {
    uint8_t head[CUTLOAD_MIN_DATA_SIZE];
    size_t have = 0;
    return ReadHead(source, head, &have, info);
}

LoadResult ReadPictureBytes(const ByteSource& source, PictureBytes* bytes) {
    *bytes = PictureBytes();
    uint8_t head[CUTLOAD_MIN_DATA_SIZE];
    size_t have = 0;
    const LoadResult header = ReadHead(source, head, &have, &bytes->info);
    if (header.fault != LoadFault::kNone) return header;

    const size_t reach = PictureReach(bytes->info.height);
    const cutload_info info = bytes->info;
    if (!bytes->block.Resize(sizeof head)) return OutOfMemory();
    std::copy(head, head + have, bytes->block.data());
    bytes->size = have;
    const LoadResult rest = ReadRest(source, reach, bytes);
    if (rest.fault != LoadFault::kNone) {
        *bytes = PictureBytes();
        return rest;
    }
    bytes->info = info;
    return kLoaded;
}

LoadResult LoadPicture(const ByteSource& source, DecodedPicture* picture) {
    *picture = DecodedPicture();
    PictureBytes bytes;
    const LoadResult read = ReadPictureBytes(source, &bytes);
    if (read.fault != LoadFault::kNone) return read;

    // At most 256 x 65535 bytes: no product here can wrap.
    const size_t rowsSize = size_t{bytes.info.row_bytes} * bytes.info.height;
    DecodedPicture decoded;
    if (!decoded.rows.Resize(rowsSize)) return OutOfMemory();
    const cutload_status status =
        cutload_decode(bytes.block.data(), bytes.size, decoded.rows.data(), bytes.info.row_bytes, nullptr);
    if (status != CUTLOAD_OK) return Refused(status);
    decoded.info = bytes.info;
    *picture = std::move(decoded);
    return kLoaded;
}
