/*
 * Runs the picture loader and the rectangle copy on fuzzed bytes and checks each result against a
 * separate decoder. Control bytes shape a fake source that can lie about its size, hand over short
 * pieces or fail midway, and the same source is read twice: once for the bytes alone, once for the
 * whole load. The expected outcome is worked out from the input itself, by how far the picture can
 * reach and whether the source fails before that. Only a picture whose rows match the reference
 * goes on to the copy check.
 */
#include "fuzz/wic_input_fuzz_target.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cutload.h"
#include "input/byte_block.h"
#include "input/picture_load.h"
#include "input/pixel_copy.h"
#include "tests/support/reference_decoder.h"

namespace {

constexpr int32_t kReadFault = static_cast<int32_t>(0x80070017);  // any failing code

// The position moves with each read, so a second pass over the same source must set it back to 0.
struct FakeSource {
    const uint8_t* bytes;
    size_t size;
    size_t chunk;     // 0: any length
    size_t failAt;    // reads from here on fail (SIZE_MAX: never)
    size_t position = 0;
    size_t furthestAsked = 0;  // the end of the furthest read asked for
};

int32_t ReadFake(void* context, uint8_t* buffer, size_t capacity, size_t* got) {
    FakeSource& source = *static_cast<FakeSource*>(context);
    *got = 0;
    // Noted before the end and failure checks, so that a read giving nothing still counts: 10
    // bytes asked at position 60 record 70, even when the data ends at 64.
    source.furthestAsked = std::max(source.furthestAsked, source.position + capacity);
    // The end is tested before the failure, so a failAt at or past the size never fires.
    if (source.position >= source.size) return 0;
    if (source.position >= source.failAt) return kReadFault;
    // Both differences are above 0 here. A read across failAt stops short of it and the next one
    // fails: with failAt 37, a first read of 64 bytes gives 37.
    size_t take = std::min({capacity, source.size - source.position, source.failAt - source.position});
    if (source.chunk != 0) take = std::min(take, source.chunk);
    std::memcpy(buffer, source.bytes + source.position, take);
    source.position += take;
    *got = take;
    return 0;
}

// Only the low two bits of mode count. For 100 bytes of data the answers are 100, unknown, 50 and
// 300.
uint64_t SaidSize(unsigned mode, size_t size) {
    switch (mode & 3) {
        case 0: return size;
        case 1: return kUnknownSourceSize;
        case 2: return size / 2;
        default: return uint64_t{size} * 2 + 100;
    }
}

// Nothing is bounds-checked, so x and y must lie inside the picture. x = 10 is bit 5 of the row's
// second byte.
int Pixel(const std::vector<uint8_t>& rows, size_t rowBytes, uint32_t x, uint32_t y) {
    return (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

// Needs a reference that decoded, and a picture already found equal to it, so that a differing
// pixel points to the copy.
const char* CheckCopy(const ReferenceRows& reference, const DecodedPicture& picture, const uint8_t* control) {
    const uint32_t width = reference.width, height = reference.height;
    // The ranges go just past the picture on both sides. At width 16, x runs from -1 to 16 and the
    // rectangle's width from 0 to 17.
    const PixelRectangle rectangle = {control[2] % static_cast<int32_t>(width + 2) - 1,
                                      control[3] % static_cast<int32_t>(height + 2) - 1,
                                      control[4] % static_cast<int32_t>(width + 2),
                                      control[5] % static_cast<int32_t>(height + 2)};
    const unsigned flips = control[6] & 3u;
    const int strideSlack = (control[6] >> 2 & 7) == 7 ? -1 : control[6] >> 2 & 7;
    const int bufferSlack = (control[6] >> 5 & 7) == 7 ? -1 : control[6] >> 5 & 7;
    const int64_t rowBytes = (int64_t{rectangle.width} + 7) / 8;
    // A rectangle of width 0 with slack -1 would give -1, which would turn into a huge unsigned
    // stride below.
    const int64_t stride = std::max<int64_t>(0, rowBytes + strideSlack);
    // The last row needs no slack after it: 9 x 3 pixels at stride 4 need 4 * 2 + 2 = 10 bytes.
    const int64_t needed = rectangle.height > 0 ? stride * (rectangle.height - 1) + rowBytes : 0;
    const int64_t bufferSize = std::max<int64_t>(0, needed + bufferSlack);
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize) + 1);  // never empty, for a non-null pointer
    const CopyFault fault = CheckPixelCopy(width, height, rectangle, static_cast<uint32_t>(stride),
                                           static_cast<uint32_t>(bufferSize), buffer.data());
    const bool inside = rectangle.x >= 0 && rectangle.y >= 0 && rectangle.x + rectangle.width <= int64_t{width} &&
                        rectangle.y + rectangle.height <= int64_t{height};
    const bool empty = rectangle.width == 0 || rectangle.height == 0;
    // The order of these tests is part of what is checked: a rectangle that is outside and also
    // has a short stride must be reported as outside. An empty rectangle inside the picture must
    // be accepted whatever its stride and buffer.
    if (!inside) return fault == CopyFault::kOutside ? nullptr : "a rectangle outside the picture is not refused";
    if (!empty && stride < rowBytes) return fault == CopyFault::kShortStride ? nullptr : "a short stride is not refused";
    if (!empty && bufferSize < needed) return fault == CopyFault::kShortBuffer ? nullptr : "a short buffer is not refused";
    if (fault != CopyFault::kNone) return "a copy that fits is refused";

    // Exactly the buffer's size, so that a write past it is caught.
    std::vector<uint8_t> out(static_cast<size_t>(bufferSize), 0xA5);
    const PictureRows rows = {picture.rows.data(), width, height, picture.info.row_bytes};
    CopyPixelRectangle(rows, rectangle, flips, out.data(), static_cast<uint32_t>(stride));
    if (empty) {
        return std::all_of(out.begin(), out.end(), [](uint8_t byte) { return byte == 0xA5; })
                   ? nullptr
                   : "a copy of nothing wrote";
    }
    const size_t referenceRowBytes = (size_t{width} + 7) / 8;
    for (int32_t r = 0; r < rectangle.height; ++r) {
        const uint8_t* row = out.data() + static_cast<size_t>(r) * static_cast<size_t>(stride);
        // The last row is left out, since the buffer may end right after its pixels.
        for (int64_t i = rowBytes; i < stride && r + 1 < rectangle.height; ++i)
            if (row[i] != 0xA5) return "the stride's slack was written";
        // Goes through whole bytes, so at width 9 bits 9 to 15 are read too and must be 0.
        for (int64_t bit = 0; bit < rowBytes * 8; ++bit) {
            const int got = (row[bit / 8] >> (7 - bit % 8)) & 1;
            int expected = 0;
            if (bit < rectangle.width) {
                uint32_t x = static_cast<uint32_t>(rectangle.x + bit), y = static_cast<uint32_t>(rectangle.y + r);
                // Flips mirror the whole picture, not the rectangle: in a picture 16 wide, the
                // rectangle's x = 0 shows source column 15.
                if (flips & kFlipHorizontal) x = width - 1 - x;
                if (flips & kFlipVertical) y = height - 1 - y;
                expected = Pixel(reference.rows, referenceRowBytes, x, y);
            }
            if (got != expected) return bit < rectangle.width ? "a copied pixel differs" : "a bit past the width is set";
        }
    }
    return nullptr;
}

}  // namespace

const char* FuzzWicInput(const uint8_t* input, size_t size) {
    if (size < kWicInputControlBytes) return nullptr;
    const uint8_t* control = input;
    // The picture's bytes in a block of exactly their size.
    const std::vector<uint8_t> data(input + kWicInputControlBytes, input + size);
    // For example, n = 5 gives reads of at most 36 bytes, and a control[1] of 3 makes reads fail
    // from byte 74 on.
    FakeSource fake{data.data(), data.size(), static_cast<size_t>(control[0] >> 2) * 7 + (control[0] >> 2 ? 1 : 0),
                    control[1] == 0 ? SIZE_MAX : static_cast<size_t>(control[1] - 1) * 37};
    const ByteSource source = {ReadFake, &fake, SaidSize(control[0], data.size())};

    // The bytes the picture can reach: the header's 64, and when the header
    // is taken, the longest records its height allows.
    cutload_info header = {0, 0, 0};
    const bool headerTaken = cutload_read_info(data.data(), data.size(), &header) == CUTLOAD_OK;
    // A height of 2 gives 52 + 2 * 255 = 562 bytes.
    const size_t reach = headerTaken ? std::max<size_t>(CUTLOAD_MIN_DATA_SIZE,
                                                        CUTLOAD_RECORDS_OFFSET + size_t{header.height} * CUTLOAD_MAX_RECORD_SIZE)
                                     : CUTLOAD_MIN_DATA_SIZE;
    const size_t reachable = std::min(data.size(), reach);

    PictureBytes bytes;
    // Only the sizes are checked in this pass, so they must hold even when the source fails or
    // misstates its size.
    ReadPictureBytes(source, &bytes);
    if (bytes.block.size() > reach || bytes.size > reachable) return "a block longer than the picture's reach";
    bytes = PictureBytes();

    // furthestAsked is not reset, so the check after the load covers both passes.
    fake.position = 0;
    DecodedPicture picture;
    const LoadResult load = LoadPicture(source, &picture);
    if (fake.furthestAsked > reach) return "the source was asked past the picture's reach";
    const char* fault = nullptr;
    // A failure at or past the reachable bytes must go unnoticed: with 64 bytes of data, failing
    // from 37 must be reported, failing from 74 must not.
    if (fake.failAt < reachable) {
        if (load.fault != LoadFault::kSourceFailed || load.sourceCode != kReadFault)
            fault = "a failing read does not give the source's code";
    } else {
        // The reference gets only the reachable bytes, so a longer input must load as if it were
        // cut off there.
        const ReferenceRows reference = ReferenceDecodeRows(data.data(), reachable);
        if (reference.status != CUTLOAD_OK) {
            if (load.fault != LoadFault::kRefused || load.status != reference.status)
                fault = "not the reference decoder's refusal";
            else if (picture.rows.size() != 0)
                fault = "a refused picture has rows";
        } else if (load.fault != LoadFault::kNone) {
            fault = "a picture the reference decodes is refused";
        } else if (picture.info.width != reference.width || picture.info.height != reference.height ||
                   picture.rows.size() != reference.rows.size() ||
                   !std::equal(reference.rows.begin(), reference.rows.end(), picture.rows.data())) {
            // The sizes are compared before std::equal, which reads as many bytes from the
            // picture's rows as the reference has.
            fault = "not the reference decoder's rows";
        } else {
            fault = CheckCopy(reference, picture, control);
        }
    }
    // Comes before FreeKeptBlocks, so that the picture no longer holds its rows when that runs.
    picture = DecodedPicture();
    // Every block freed, for the sanitizers to see.
    FreeKeptBlocks();
    return fault;
}
