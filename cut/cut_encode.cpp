#include "cut/cut_encode.h"

#include <cstring>

#include "cut/cut_format.h"
#include "cut/cut_decode.h"  // the CPU's features, asked once for the decode's paths too

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace cutload::core {

size_t CutMaxLiteralsPerRecord(uint32_t width) {
    const size_t rowBytes = CutRowBytes(width);
    const size_t room = kCutMaxRecordLength - 1 - CutFlagCount(rowBytes);
    return rowBytes < room ? rowBytes : room;
}

size_t CutEncodedSizeBound(uint32_t width, uint32_t height) {
    const size_t longestRecord =
        1 + CutFlagCount(CutRowBytes(width)) + CutMaxLiteralsPerRecord(width);
    const size_t bound = kCutRecordsOffset + size_t{height} * longestRecord;
    return bound < kCutMinimumDataSize ? kCutMinimumDataSize : bound;
}

void WriteCutHeader(uint32_t width, uint32_t height, uint8_t* header) {
    std::memcpy(header, "CUT_V", kCutSignatureSize);
    header[kCutWidthOffset] = static_cast<uint8_t>(width >> 8);
    header[kCutWidthOffset + 1] = static_cast<uint8_t>(width);
    header[kCutHeightOffset] = static_cast<uint8_t>(height >> 8);
    header[kCutHeightOffset + 1] = static_cast<uint8_t>(height);
}

size_t WriteCutRecord(const uint8_t* difference, size_t rowBytes, uint8_t* out) {
    const size_t flagCount = CutFlagCount(rowBytes);
    uint8_t* flags = out + 1;
    uint8_t* literal = flags + flagCount;
    std::memset(flags, 0, flagCount);
    for (size_t i = 0; i < rowBytes; ++i) {
        if (difference[i] == 0) continue;
        flags[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
        *literal++ = difference[i];
    }
    if (literal == flags + flagCount) {
        out[0] = kCutRepeatRowLength;
        return 1;
    }
    const size_t length = static_cast<size_t>(literal - out);
    out[0] = static_cast<uint8_t>(length);
    return length;
}

namespace {

// One row's record: the difference from the previous row (which becomes
// this row), and the shortest record for it at `out`. Returns the record's
// length, or 0 with *literalCount set when more literals are needed than
// maxLiterals (then out holds no record).
using RowEncoder = size_t (*)(const uint8_t* row, size_t rowBytes, size_t maxLiterals, uint8_t* previous,
                              uint8_t* out, size_t* literalCount);

size_t EncodeRowPlain(const uint8_t* row, size_t rowBytes, size_t maxLiterals, uint8_t* previous, uint8_t* out,
                      size_t* literalCount) {
    uint8_t difference[kCutRowBufferSize];
    size_t count = 0;
    for (size_t i = 0; i < rowBytes; ++i) {
        difference[i] = row[i] ^ previous[i];
        count += difference[i] != 0;
        previous[i] = row[i];
    }
    *literalCount = count;
    return count > maxLiterals ? 0 : WriteCutRecord(difference, rowBytes, out);
}

#if defined(__i386__) || defined(__x86_64__)

// For each 8-bit mask (bit i: byte i of a group of 8 is not zero): the flag
// byte (the mask's bits in the other order: bit 7 for byte 0), the number
// of literals, and the shuffle that gathers those bytes to the front.
struct RowGatherTables {
    uint8_t flag[256];
    uint8_t count[256];
    uint8_t gather[256][8];
};

constexpr RowGatherTables MakeRowGatherTables() {
    RowGatherTables tables = {};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned count = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((mask >> bit & 1) == 0) continue;
            tables.flag[mask] = static_cast<uint8_t>(tables.flag[mask] | 0x80u >> bit);
            tables.gather[mask][count++] = static_cast<uint8_t>(bit);
        }
        for (unsigned unused = count; unused < 8; ++unused) tables.gather[mask][unused] = 0x80;  // zero
        tables.count[mask] = static_cast<uint8_t>(count);
    }
    return tables;
}

constexpr RowGatherTables kRowGatherTables = MakeRowGatherTables();

// 16 bytes at a time: XOR with the previous row, compare with zero, and for
// each group of 8 look up its flag and gather its literals with one shuffle.
// The row is first copied into a buffer whose bytes past the row stay zero,
// so that the last block of 16 reads nothing outside it; flags and literals
// are gathered apart and laid into the record at the end, when their
// numbers are known.
__attribute__((target("ssse3"))) size_t EncodeRowSsse3(const uint8_t* row, size_t rowBytes, size_t maxLiterals,
                                                       uint8_t* previous, uint8_t* out, size_t* literalCount) {
    alignas(16) uint8_t padded[kCutRowBufferSize];
    uint8_t flags[kCutMaxFlagCount + 1];
    uint8_t literals[kCutRowBufferSize + 8];
    const size_t blocks = (rowBytes + 15) / 16;
    std::memcpy(padded, row, rowBytes);
    std::memset(padded + rowBytes, 0, 16 * blocks - rowBytes);
    size_t count = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const __m128i now = _mm_load_si128(reinterpret_cast<const __m128i*>(padded + 16 * b));
        __m128i* above = reinterpret_cast<__m128i*>(previous + 16 * b);
        const __m128i difference = _mm_xor_si128(now, _mm_loadu_si128(above));
        _mm_storeu_si128(above, now);
        const unsigned changed =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(difference, _mm_setzero_si128()))) & 0xFFFF;
        const unsigned low = changed & 0xFF, high = changed >> 8;
        flags[2 * b] = kRowGatherTables.flag[low];
        flags[2 * b + 1] = kRowGatherTables.flag[high];
        const __m128i gatherLow = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kRowGatherTables.gather[low]));
        const __m128i gatherHigh = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kRowGatherTables.gather[high]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(literals + count), _mm_shuffle_epi8(difference, gatherLow));
        count += kRowGatherTables.count[low];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(literals + count),
                         _mm_shuffle_epi8(_mm_srli_si128(difference, 8), gatherHigh));
        count += kRowGatherTables.count[high];
    }
    *literalCount = count;
    if (count > maxLiterals) return 0;
    if (count == 0) {
        out[0] = kCutRepeatRowLength;
        return 1;
    }
    const size_t flagCount = CutFlagCount(rowBytes);
    const size_t length = 1 + flagCount + count;
    out[0] = static_cast<uint8_t>(length);
    std::memcpy(out + 1, flags, flagCount);
    std::memcpy(out + 1 + flagCount, literals, count);
    return length;
}

bool CpuRunsSsse3() { return RowCodePathRuns(RowCodePath::kSsse3); }

#else

size_t EncodeRowSsse3(const uint8_t* row, size_t rowBytes, size_t maxLiterals, uint8_t* previous, uint8_t* out,
                      size_t* literalCount) {
    return EncodeRowPlain(row, rowBytes, maxLiterals, previous, out, literalCount);
}

bool CpuRunsSsse3() { return false; }

#endif

}  // namespace

bool CutEncodePathRuns(CutEncodePath path) { return path == CutEncodePath::kPlain || CpuRunsSsse3(); }

CutEncodeResult EncodeCutPicture(uint32_t width, uint32_t height, const uint8_t* firstRow, ptrdiff_t rowStep,
                                 uint8_t* out) {
    const CutEncodePath fastest = CpuRunsSsse3() ? CutEncodePath::kSsse3 : CutEncodePath::kPlain;
    return EncodeCutPictureWith(fastest, width, height, firstRow, rowStep, out);
}

CutEncodeResult EncodeCutPictureWith(CutEncodePath path, uint32_t width, uint32_t height, const uint8_t* firstRow,
                                     ptrdiff_t rowStep, uint8_t* out) {
    CutEncodeResult result = {CutEncodeFault::kNone, 0, 0, 0, 0, 0};
    const size_t rowBytes = CutRowBytes(width);
    const size_t maxLiterals = CutMaxLiteralsPerRecord(width);
    const RowEncoder encodeRow = path == CutEncodePath::kSsse3 ? EncodeRowSsse3 : EncodeRowPlain;

    std::memset(out, 0, kCutRecordsOffset);
    WriteCutHeader(width, height, out);
    size_t size = kCutRecordsOffset;

    alignas(16) uint8_t previous[kCutRowBufferSize] = {};
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* row = firstRow + static_cast<ptrdiff_t>(r) * rowStep;
        size_t literalCount = 0;
        const size_t length = encodeRow(row, rowBytes, maxLiterals, previous, out + size, &literalCount);
        if (length == 0) {
            result.fault = CutEncodeFault::kRecordTooLong;
            result.row = r;
            result.recordOffset = size;
            result.literalsNeeded = literalCount;
            result.literalsAllowed = maxLiterals;
            return result;
        }
        size += length;
    }
    // Picture data is at least 64 bytes; a tiny picture is padded with bytes no record claims.
    if (size < kCutMinimumDataSize) {
        std::memset(out + size, 0, kCutMinimumDataSize - size);
        size = kCutMinimumDataSize;
    }
    result.size = size;
    return result;
}

}  // namespace cutload::core
