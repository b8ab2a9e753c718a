/*
 * Turns CUT data into one difference per row, changes one aspect of the picture and encodes the
 * rows again. ParseCut fills a ParsedCut, MutateCutPicture edits that copy as a seeded generator
 * directs, and AppendRecord writes each row back as a record. The caller's buffer is overwritten
 * only by the last copy, so a return of 0 leaves it untouched. MutateCutPictureOrBytes relies on
 * that when it falls back to LLVMFuzzerMutate.
 */
#include "fuzz/cut_mutator.h"

#include <cstring>
#include <random>
#include <vector>

#include "cut/cut_encode.h"
#include "cut/cut_format.h"

using namespace cutload::core;

namespace {

// CUT data as the mutator sees it: the header, one difference per
// well-formed record, and whatever follows the last well-formed record.
struct ParsedCut {
    uint8_t header[kCutRecordsOffset];
    uint32_t width;
    std::vector<std::vector<uint8_t>> differences;  // row bytes each
    std::vector<uint8_t> tail;
};

size_t RowBytesOf(uint32_t width) { return CutRowBytes(width); }

// Fails only on a short header or too great a width. A bad record merely ends the loop: it and
// everything after it become the tail, so fewer rows than the header's height may come back.
bool ParseCut(const uint8_t* data, size_t size, ParsedCut* parsed) {
    if (size < kCutRecordsOffset) return false;
    std::memcpy(parsed->header, data, kCutRecordsOffset);
    parsed->width = data[48] * 256u + data[49];
    if (parsed->width > kCutMaxWidth) return false;
    const uint32_t height = data[50] * 256u + data[51];
    const size_t rowBytes = RowBytesOf(parsed->width);
    const size_t flagBytes = CutFlagCount(CutRowBytes(parsed->width));
    size_t at = kCutRecordsOffset;
    for (uint32_t y = 0; y < height; ++y) {
        if (at >= size) break;
        const size_t length = data[at];
        // `at` is below size here, so the subtraction cannot wrap.
        if (length == 0 || length > size - at) break;
        std::vector<uint8_t> difference(rowBytes, 0);
        // A record of length 1 is the length byte alone and leaves the difference all zero.
        if (length > 1) {
            if (length < 1 + flagBytes) break;
            size_t literal = at + 1 + flagBytes;
            bool complete = true;
            for (size_t i = 0; i < flagBytes * 8 && complete; ++i) {
                // Flags run from the high bit down: i = 9 tests bit 0x40 of the second flag byte.
                if (!((data[at + 1 + i / 8] >> (7 - i % 8)) & 1)) continue;
                complete = literal < at + length;
                // There can be more flag bits than row bytes. A bit set past the row still uses up
                // a literal but has no byte to go to.
                if (complete && i < rowBytes) difference[i] = data[literal];
                ++literal;
            }
            if (!complete) break;
        }
        parsed->differences.push_back(difference);
        at += length;
    }
    parsed->tail.assign(data + at, data + size);
    return true;
}

// The shortest record for a difference; non-zero bytes beyond what one
// record holds are dropped.
void AppendRecord(std::vector<uint8_t> difference, uint32_t width, std::vector<uint8_t>* out) {
    // The difference is passed by value, so clearing its surplus bytes here leaves the caller's
    // row alone. The first maxLiterals non-zero bytes survive.
    const size_t maxLiterals = CutMaxLiteralsPerRecord(width);
    size_t kept = 0;
    for (uint8_t& byte : difference) {
        if (byte != 0 && ++kept > maxLiterals) byte = 0;
    }
    uint8_t record[kCutMaxRecordLength];
    const size_t length = WriteCutRecord(difference.data(), difference.size(), record);
    out->insert(out->end(), record, record + length);
}

uint32_t PickWidth(std::minstd_rand& random) {
    const uint32_t edges[] = {0, 1, 7, 8, 9, 63, 64, 65, 255, 256, 257, 2040, 2047, 2048};
    if (random() % 2) return edges[random() % (sizeof edges / sizeof edges[0])];
    return static_cast<uint32_t>(random() % (kCutMaxWidth + 1));
}

}  // namespace

size_t MutateCutPicture(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    ParsedCut cut;
    if (!ParseCut(data, size, &cut)) return 0;
    std::minstd_rand random(seed);
    std::vector<std::vector<uint8_t>>& rows = cut.differences;
    const size_t rowBytes = RowBytesOf(cut.width);
    // Divides by the number of rows, so each use must first rule out an empty picture.
    const auto pickRow = [&]() { return static_cast<size_t>(random() % rows.size()); };

    bool breakHeight = false;
    int breakRecord = -1;  // which record to spoil after writing, -1 for none
    switch (random() % 8) {
        case 0:  // one difference byte
        case 1:
            if (rows.empty() || rowBytes == 0) return 0;
            // Half the time any byte value, otherwise a single set bit; the new value may equal
            // the old one.
            rows[pickRow()][random() % rowBytes] = static_cast<uint8_t>(random() % 2 ? random() : 1u << (random() % 8));
            break;
        case 2:  // one row more: a copy, or an empty difference
            // The header holds the height in 16 bits, so 65535 rows is the most it can state.
            if (rows.size() >= 0xFFFF) return 0;
            if (!rows.empty() && random() % 2) rows.insert(rows.begin() + static_cast<long>(pickRow()), rows[pickRow()]);
            else rows.insert(rows.begin() + static_cast<long>(rows.empty() ? 0 : pickRow()), std::vector<uint8_t>(rowBytes, 0));
            break;
        case 3:  // one row less
            if (rows.empty()) return 0;
            rows.erase(rows.begin() + static_cast<long>(pickRow()));
            break;
        case 4: {  // another width: the differences are cut or padded with zero
            cut.width = PickWidth(random);
            for (std::vector<uint8_t>& row : rows) row.resize(RowBytesOf(cut.width), 0);
            break;
        }
        case 5:  // a height that does not match the records
            breakHeight = true;
            break;
        case 6:  // one record spoilt
            if (rows.empty()) return 0;
            breakRecord = static_cast<int>(pickRow());
            break;
        default:  // the bytes after the records cut or dropped
            // The remainder is below the old size, so a non-empty tail always shrinks: 5 bytes
            // become 0 to 4.
            cut.tail.resize(cut.tail.empty() ? 0 : random() % cut.tail.size());
            break;
    }

    std::vector<uint8_t> out(cut.header, cut.header + kCutRecordsOffset);
    uint32_t height = static_cast<uint32_t>(rows.size());
    // The false height is one to three too high or one too low. With no rows there is nothing to
    // subtract, so 1 is used instead.
    if (breakHeight) height = random() % 2 ? height + 1 + random() % 3 : (height == 0 ? 1 : height - 1);
    if (height > 0xFFFF) height = 0xFFFF;
    // Width and height go back high byte first, as ParseCut reads them; the other header bytes
    // stay as they came.
    out[48] = static_cast<uint8_t>(cut.width >> 8);
    out[49] = static_cast<uint8_t>(cut.width);
    out[50] = static_cast<uint8_t>(height >> 8);
    out[51] = static_cast<uint8_t>(height);
    for (size_t r = 0; r < rows.size(); ++r) {
        // An index, not a pointer, because appending can move the vector's storage.
        const size_t start = out.size();
        AppendRecord(rows[r], cut.width, &out);
        if (static_cast<int>(r) != breakRecord) continue;
        switch (random() % 4) {
            // Only the length byte changes, not the bytes behind it, so a reader going by it finds
            // the next record one byte early.
            case 0: out[start] = static_cast<uint8_t>(out[start] - 1); break;  // one byte short
            case 1: out[start] = static_cast<uint8_t>(out[start] + 1 + random() % 4); break;
            case 2: out[start] = 0; break;
            default:  // a byte after the last literal, which the decoder skips
                out.push_back(static_cast<uint8_t>(random()));
                out[start] = static_cast<uint8_t>(out[start] + 1);
        }
    }
    out.insert(out.end(), cut.tail.begin(), cut.tail.end());
    // Short output is padded with zeros three times in four; otherwise it stays below the minimum
    // size, so that such data is tried too.
    if (out.size() < kCutMinimumDataSize && random() % 4 != 0) out.resize(kCutMinimumDataSize, 0);
    if (out.size() > maxSize) return 0;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

size_t MutateCutPictureOrBytes(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    // Seed 7 leaves remainder 1 and runs the structured mutator with seed 2; seed 6 goes straight
    // to the blind one. A structured result of 0 also ends up there.
    if (seed % 3 != 0) {
        const size_t mutated = MutateCutPicture(data, size, maxSize, seed / 3);
        if (mutated != 0) return mutated;
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
