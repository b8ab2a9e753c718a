#include "fuzz/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cut/cut_decode.h"
#include "cutload.h"
#include "protocol/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/support/reference_decoder.h"

namespace {

// The input in a block of exactly its size: no slack for a stray read to hide in.
std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size) {
    // A size of 0 still gives a non-null pointer, but one with no readable byte behind it. The
    // copy is then skipped, as memcpy may not be given a null source even for no bytes.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    return copy;
}

// Reads byte by byte, so alignment and the machine's byte order do not matter: 00 08 00 00 gives
// 2048. The top byte is made unsigned before its shift, which could otherwise reach the sign bit
// of an int.
uint32_t Little32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Meaningful only after the caller has freed the result blocks, since those count as live too.
bool NothingAlive() {
    const StandinLive live = StandinLiveResources();
    return live.blocks == 0 && live.lockedBlocks == 0 && live.files == 0 && live.mappings == 0 &&
           live.views == 0;
}

// Compares a successful decode with the reference; frees nothing.
const char* CheckDecodedPicture(HLOCAL infoBlock, HLOCAL bitsBlock, uint32_t width, uint32_t height,
                                const std::vector<uint8_t>& expectedBits) {
    if (infoBlock == nullptr || bitsBlock == nullptr) return "success without both result blocks";
    // A lock count above zero means a LocalLock without its LocalUnlock.
    if ((LocalFlags(infoBlock) & LMEM_LOCKCOUNT) != 0 || (LocalFlags(bitsBlock) & LMEM_LOCKCOUNT) != 0)
        return "a result block is still locked";
    const std::vector<uint8_t> info = StandinBlockBytes(infoBlock);
    // A BITMAPINFOHEADER of 40 bytes and two colour entries of 4 bytes each. This check comes
    // first because the reads below use fixed offsets into the block.
    if (info.size() != 48) return "the info block is not 48 bytes";
    if (Little32(&info[4]) != width || Little32(&info[8]) != height)
        return "biWidth or biHeight differ from the header";
    if (Little32(&info[20]) != expectedBits.size()) return "biSizeImage is not height x stride";
    if (LocalSize(bitsBlock) != expectedBits.size()) return "the bits block is not biSizeImage bytes";
    if (StandinBlockBytes(bitsBlock) != expectedBits) return "the bits differ from the reference decoder's";
    return nullptr;
}

}  // namespace

const char* FuzzGetPicture(const uint8_t* data, size_t size) {
    const std::unique_ptr<uint8_t[]> input = ExactCopy(data, size);
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> expectedBits;
    // The reference runs on the same bytes first, and its code decides which of the checks below
    // apply.
    const int expected = ReferenceDecodeCut(input.get(), size, &width, &height, &expectedBits);

    HLOCAL infoBlock = reinterpret_cast<HLOCAL>(0x1);  // garbage the call must overwrite
    HLOCAL bitsBlock = reinterpret_cast<HLOCAL>(0x1);
    const int result = GetPicture(reinterpret_cast<LPCSTR>(input.get()), static_cast<LONG_PTR>(size),
                                  1, &infoBlock, &bitsBlock, nullptr, 0);
    const char* fault = nullptr;
    if (result != expected) {
        fault = "the result code differs from the reference decoder's";
    } else if (result == 0) {
        fault = CheckDecodedPicture(infoBlock, bitsBlock, width, height, expectedBits);
    } else if (infoBlock != nullptr || bitsBlock != nullptr) {
        // Both handles began as garbage, so a failing call has to set them to null itself; leaving
        // them alone is caught here.
        fault = "a failed decode handed back a result block";
    }
    // Freed only on success: after a failure the handles may still hold the garbage value, which
    // LocalFree must not see.
    if (result == 0) {
        if (infoBlock != nullptr) LocalFree(infoBlock);
        if (bitsBlock != nullptr) LocalFree(bitsBlock);
    }
    // Comes after the frees, and only when nothing else went wrong, so that a leak does not hide
    // the first fault.
    if (fault == nullptr && !NothingAlive()) fault = "a block, handle or view outlived the call";
    return fault;
}

const char* FuzzGetPictureInfo(const uint8_t* data, size_t size) {
    const std::unique_ptr<uint8_t[]> input = ExactCopy(data, size);
    PictureInfo info;
    std::memset(&info, 0xA5, sizeof info);  // the host's own bytes
    PictureInfo untouched;
    // A byte copy takes any padding along, so the memcmp of whole records below can differ only
    // where the call wrote.
    std::memcpy(&untouched, &info, sizeof info);

    const int result = GetPictureInfo(reinterpret_cast<LPCSTR>(input.get()), static_cast<LONG_PTR>(size), 1,
                                      &info);
    // This export hands back no block, so the counts must be zero straight after the call.
    if (!NothingAlive()) return "a block, handle or view outlived the call";
    // The header alone decides, as it does for GetPicture: 64 bytes or more,
    // the signature, a width of 1 to 2048 and a height of at least 1.
    const bool isCut = size >= 64 && std::memcmp(input.get(), "CUT_V", 5) == 0;
    // Both numbers are stored high byte first: 01 40 is 1 * 256 + 64 = 320. The bytes are read
    // only once isCut has shown that there are at least 64.
    const uint32_t width = isCut ? input[48] * 256u + input[49] : 0;
    const uint32_t height = isCut ? input[50] * 256u + input[51] : 0;
    const bool decodable = width >= 1 && width <= 2048 && height >= 1;
    if (!decodable) {
        if (result != 2) return "data that is not a picture this plug-in reads did not give 2";
        if (std::memcmp(&info, &untouched, sizeof info) != 0) return "a refused query wrote the record";
        return nullptr;
    }
    if (result != 0) return "a readable CUT header did not give 0";
    if (info.left != 0 || info.top != 0 || info.horizontalDensity != 100 || info.verticalDensity != 100 ||
        info.bitsPerPixel != 1 || info.text != nullptr)
        return "a fixed field of the record is wrong";
    if (info.width != width || info.height != height) return "width or height differ from the header";
    return nullptr;
}

const char* FuzzIsSupported(const uint8_t* data, size_t size) {
    // For the input "a.cut", a zero byte and "CUT_V", the zero is at 5, so the name is 5
    // characters long, the head starts at 6 and 5 bytes of it are copied.
    const uint8_t* zero = size == 0 ? nullptr : static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t nameLength = zero == nullptr ? size : static_cast<size_t>(zero - data);
    std::unique_ptr<char[]> name(new char[nameLength + 1]);
    if (nameLength != 0) std::memcpy(name.get(), data, nameLength);
    name[nameLength] = 0;

    constexpr size_t kHeadSize = 2048;
    // Stays 2048 bytes long and zero-filled however little the input holds, so the call gets a
    // full head each time.
    std::unique_ptr<uint8_t[]> head(new uint8_t[kHeadSize]());
    // Without a zero byte the whole input is the name and the head stays all zeros.
    const size_t headStart = zero == nullptr ? size : nameLength + 1;
    const size_t headLength = size - headStart < kHeadSize ? size - headStart : kHeadSize;
    if (headLength != 0) std::memcpy(head.get(), data + headStart, headLength);

    const int answer = IsSupported(name.get(), head.get());

    // What the answer must be: the signature, then "cut" in any ASCII case
    // in the three characters after the last '.', anywhere in the name.
    bool expected = std::memcmp(head.get(), "CUT_V", 5) == 0;
    // Without a name the signature alone decides.
    if (expected && IsSupported(nullptr, head.get()) != 1) return "a CUT head without a name did not give 1";
    // The last dot counts, and only three characters after it: "x.cuts" passes, "x.cut.old" does
    // not.
    const char* dot = std::strrchr(name.get(), '.');
    expected = expected && dot != nullptr;
    // A mismatch ends the loop, and the terminator is a mismatch, so a short ending such as "x.cu"
    // is never read past its end.
    for (int i = 0; expected && i < 3; ++i) {
        char c = dot[1 + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        expected = c == "cut"[i];
    }
    if (answer != 0 && answer != 1) return "an answer other than 0 or 1";
    if (answer != (expected ? 1 : 0)) return "the answer differs from what the signature and name say";
    return nullptr;
}

namespace {

using namespace cutload::core;

// A block of exactly the extent of the rows the data can hold: every record
// takes at least one byte, so a header that claims more rows than that is
// broken before the decode reaches them, and a write of such a row would
// land outside the block. Top-down rows are row bytes apart, bottom-up ones
// row bytes + 1 (a gap the decode must leave alone too).
struct ExactRows {
    std::unique_ptr<uint8_t[]> block;
    // Where picture row 0 goes: the start of the block for top-down rows, the last row's place for
    // bottom-up ones. Row r is at top + r * step, with a negative step for bottom-up.
    uint8_t* top;
    ptrdiff_t step;
};

// Three rows of 4 bytes, bottom-up, are 5 apart and take 2 * 5 + 4 = 14 bytes; top is at offset
// 10, and the rows land at 10, 5 and 0. The last place in memory has no gap after it, so the block
// ends with a row's final byte.
ExactRows RowsFor(size_t size, uint32_t height, size_t rowBytes, bool bottomUp) {
    const size_t recordBytes = size > CUTLOAD_RECORDS_OFFSET ? size - CUTLOAD_RECORDS_OFFSET : 0;
    // Bounding the rows by the data also keeps a tiny input with a huge height from asking for a
    // huge block.
    const size_t rowsHeld = height < recordBytes ? height : recordBytes;
    const size_t step = rowBytes + (bottomUp ? 1 : 0);
    const size_t extent = rowsHeld == 0 ? 0 : (rowsHeld - 1) * step + rowBytes;
    ExactRows rows{std::unique_ptr<uint8_t[]>(new uint8_t[extent == 0 ? 1 : extent]), nullptr,
                   bottomUp ? -static_cast<ptrdiff_t>(step) : static_cast<ptrdiff_t>(step)};
    rows.top = rows.block.get() + (bottomUp && rowsHeld != 0 ? (rowsHeld - 1) * step : 0);
    return rows;
}

// Null when the rows written are the reference's (those above a broken one).
const char* CompareRows(const ExactRows& rows, size_t rowBytes, const ReferenceRows& expected) {
    // The test for 0 guards the division. Only rows the reference produced are compared, as the
    // rest of the block was never initialised.
    const size_t written = expected.rows.size() / (rowBytes == 0 ? 1 : rowBytes);
    for (size_t r = 0; r < written; ++r) {
        // The row number is made signed before the multiplication because a bottom-up step is
        // negative.
        if (std::memcmp(rows.top + static_cast<ptrdiff_t>(r) * rows.step, expected.rows.data() + r * rowBytes,
                        rowBytes) != 0)
            return "a row differs from the reference decoder's";
    }
    return nullptr;
}

const char* CheckLibraryDecode(const uint8_t* data, size_t size, const ReferenceRows& expected, bool bottomUp) {
    cutload_info info;
    cutload_read_info(data, size, &info);
    const ExactRows rows = RowsFor(size, info.height, info.row_bytes, bottomUp);
    cutload_failure failure;
    const cutload_status status = cutload_decode(data, size, rows.top, rows.step, &failure);
    if (status != expected.status) return "the status differs from the reference decoder's";
    // Success and a refused header alike must leave the failure all zero; its fields carry meaning
    // only for a broken record.
    if (status != CUTLOAD_BROKEN) {
        const cutload_failure zero = {};
        if (std::memcmp(&failure, &zero, sizeof zero) != 0) return "the failure is not cleared";
    } else if (failure.row != expected.brokenRow || failure.offset != expected.brokenOffset ||
               failure.reason == nullptr || failure.fault == CUTLOAD_FAULT_NONE) {
        return "the failure names another record than the reference decoder";
    }
    return CompareRows(rows, info.row_bytes, expected);
}

// One row code path, one direction: the core's decode as the library calls it.
const char* CheckRowCodePath(RowCodePath path, const uint8_t* data, size_t size, const ReferenceRows& expected,
                             bool bottomUp) {
    // The header is read here without a check of its own, so the caller must already have turned
    // away data with a refused header.
    const CutHeader header = ReadCutHeader(data);
    const size_t rowBytes = CutRowBytes(header.width);
    const ExactRows rows = RowsFor(size, header.height, rowBytes, bottomUp);
    CutDecodeFailure failure = {};
    const bool decoded =
        DecodeCutRowsUsing(path, data + kCutRecordsOffset, data + size, header, rows.top, rows.step, &failure);
    if (decoded != (expected.status == CUTLOAD_OK)) return "a row code path's outcome differs from the reference decoder's";
    // The core counts the offset from the first record and the reference from the start of the
    // data, hence the added kCutRecordsOffset.
    if (!decoded && (failure.row != expected.brokenRow ||
                     kCutRecordsOffset + failure.recordOffset != expected.brokenOffset ||
                     failure.check.fault == RecordFault::kNone))
        return "a row code path names another broken record than the reference decoder";
    return CompareRows(rows, rowBytes, expected);
}

}  // namespace

const char* FuzzLibraryDecode(const uint8_t* data, size_t size) {
    const std::unique_ptr<uint8_t[]> input = ExactCopy(data, size);
    // One reference decode serves both directions, since its rows are packed top-down and
    // CompareRows applies the step to the decoded side alone.
    const ReferenceRows expected = ReferenceDecodeRows(input.get(), size);
    if (const char* fault = CheckLibraryDecode(input.get(), size, expected, false)) return fault;
    return CheckLibraryDecode(input.get(), size, expected, true);
}

const char* FuzzRowCodePaths(const uint8_t* data, size_t size) {
    const std::unique_ptr<uint8_t[]> input = ExactCopy(data, size);
    const ReferenceRows expected = ReferenceDecodeRows(input.get(), size);
    // The core is given only what the library's header check lets through.
    if (expected.status != CUTLOAD_OK && expected.status != CUTLOAD_BROKEN) return nullptr;
    for (const RowCodePath path : kEveryRowCodePath) {
        // A path the CPU does not support is passed over, as running it could stop on an unknown
        // instruction.
        if (!RowCodePathRuns(path)) continue;
        for (const bool bottomUp : {false, true}) {
            if (const char* fault = CheckRowCodePath(path, input.get(), size, expected, bottomUp)) return fault;
        }
    }
    return nullptr;
}

// Null passes through quietly, so an entry point can hand over a target's result as it is.
void AbortOnFault(const char* target, const char* fault) {
    if (fault == nullptr) return;
    std::fprintf(stderr, "%s: %s\n", target, fault);
    std::abort();
}
