// A CUT picture read from a source that hands its bytes over in pieces (a
// COM stream) and decoded once, with no platform types: what the decoder's
// Initialize does, apart from the stream itself.
//
// The source is read only as far as the picture can reach: the 64 bytes that
// hold the header, then up to the end of the longest records the header's
// height allows (CUTLOAD_RECORDS_OFFSET + height x CUTLOAD_MAX_RECORD_SIZE,
// never more than CUTLOAD_MAX_DATA_SIZE). When the source knows how much it
// holds, the bytes go into one block of exactly that much (or of the reach,
// when that is shorter). After the decode only the rows are kept.
#ifndef WIC_INPUT_PICTURE_LOAD_H
#define WIC_INPUT_PICTURE_LOAD_H

#include <cstddef>
#include <cstdint>

#include "cutload.h"
#include "input/byte_block.h"

// Where the bytes come from. `read` fills up to `capacity` bytes at `buffer`
// and sets *got to how many it filled, 0 when the data has ended; it returns
// 0, or a failure code of the source's own (a stream's failing HRESULT),
// which the load hands back unchanged.
struct ByteSource {
    int32_t (*read)(void* context, uint8_t* buffer, size_t capacity, size_t* got);
    void* context;
    // How many bytes the source holds from where it stands, or
    // kUnknownSourceSize. Only the size of the first block depends on it.
    uint64_t size;
};
constexpr uint64_t kUnknownSourceSize = UINT64_MAX;

enum class LoadFault {
    kNone,          // the picture is loaded
    kRefused,       // the library refused the data: `status` says why
    kSourceFailed,  // the source could not be read: `sourceCode` is what it said
    kOutOfMemory,
};

struct LoadResult {
    LoadFault fault;
    cutload_status status;  // kRefused: TOO_SHORT, NOT_CUT, TOO_WIDE, EMPTY or BROKEN
    int32_t sourceCode;     // kSourceFailed: the source's own code, never 0
};

// Reads the 64 bytes that hold the header, and no more: kNone when the
// library takes the header, which *info then holds.
LoadResult ReadPictureHeader(const ByteSource& source, cutload_info* info);

// The bytes a picture can need, read from the source; `size` of them are
// valid. On any fault the block is empty.
struct PictureBytes {
    ByteBlock block;
    size_t size = 0;
    cutload_info info = {0, 0, 0};
};
LoadResult ReadPictureBytes(const ByteSource& source, PictureBytes* bytes);

// A decoded picture: `height` rows, top row first, `info.row_bytes` bytes
// each, laid out as cutload_decode writes them.
struct DecodedPicture {
    cutload_info info = {0, 0, 0};
    ByteBlock rows;
};

// Reads and decodes. On any fault `picture` is left empty: a picture with a
// broken record gives no rows at all.
LoadResult LoadPicture(const ByteSource& source, DecodedPicture* picture);

#endif
