/*
 * Decodes CUT data bit by bit with its own arithmetic. ReferenceDecodeRows checks the header, then
 * rebuilds the rows top down, each from the one before, and stops at the first broken record.
 * ReferenceDecodeCut turns its status into a result number and its rows into a bottom-up DIB
 * block.
 */
#include "tests/support/reference_decoder.h"

ReferenceRows ReferenceDecodeRows(const uint8_t* data, size_t size) {
    ReferenceRows out{CUTLOAD_OK, 0, 0, {}, 0, 0};
    if (size < 64) {
        out.status = CUTLOAD_TOO_SHORT;
        return out;
    }
    const char signature[] = "CUT_V";
    for (int i = 0; i < 5; ++i) {
        if (data[i] != static_cast<uint8_t>(signature[i])) {
            out.status = CUTLOAD_NOT_CUT;
            return out;
        }
    }
    // Big-endian: 08 00 is 2048. Both sizes are stored before the checks below, so a refused width
    // is still reported.
    const uint32_t w = data[48] * 256u + data[49];
    const uint32_t h = data[50] * 256u + data[51];
    out.width = w;
    out.height = h;
    if (w > 2048) {
        out.status = CUTLOAD_TOO_WIDE;
        return out;
    }
    if (w == 0 || h == 0) {
        out.status = CUTLOAD_EMPTY;
        return out;
    }
    const size_t rowBytes = (w + 7) / 8;
    const size_t flagBytes = (rowBytes + 7) / 8;
    // Rows are kept as they are decoded, so that a header claiming 65535
    // rows over a few bytes of data costs only the rows really there.
    std::vector<uint8_t> row(rowBytes, 0);
    size_t at = 52;
    for (uint32_t y = 0; y < h; ++y) {
        bool broken = at >= size;
        const size_t length = broken ? 0 : data[at];
        // The order matters: past the end, `broken` is already set and size - at is not computed,
        // so it cannot wrap. At 72 pixels, with 2 flag bytes, length 1 repeats the row, 2 is
        // broken and 3 just holds the flags.
        broken = broken || length == 0 || length > size - at || (length > 1 && length < 1 + flagBytes);
        if (!broken && length > 1) {
            // A broken row is never kept, so it may be XORed into in place.
            size_t literal = at + 1 + flagBytes;
            for (size_t i = 0; i < flagBytes * 8 && !broken; ++i) {
                const bool set = (data[at + 1 + i / 8] >> (7 - i % 8)) & 1;
                if (!set) continue;
                if (literal >= at + length) {
                    broken = true;
                    break;
                }
                // A flag past the row's last byte still uses up a literal, but changes nothing.
                if (i < rowBytes) row[i] ^= data[literal];
                ++literal;
            }
        }
        if (broken) {
            out.status = CUTLOAD_BROKEN;
            out.brokenRow = y;
            out.brokenOffset = at;
            return out;
        }
        out.rows.insert(out.rows.end(), row.begin(), row.end());
        at += length;
    }
    return out;
}

// On failure `bits` is left as it was, while width and height are set in every case, to 0 if the
// size or signature check failed.
int ReferenceDecodeCut(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                       std::vector<uint8_t>* bits) {
    const ReferenceRows decoded = ReferenceDecodeRows(data, size);
    *width = decoded.width;
    *height = decoded.height;
    switch (decoded.status) {
        case CUTLOAD_OK: break;
        case CUTLOAD_TOO_SHORT: return 8;
        case CUTLOAD_BROKEN: return 3;
        default: return 2;
    }
    const uint32_t w = decoded.width, h = decoded.height;
    const size_t rowBytes = (w + 7) / 8;
    // Rounded up to whole 4-byte units: 33 pixels take 5 bytes and a stride of 8.
    const size_t stride = (w + 31) / 32 * 4;
    bits->assign(stride * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            (*bits)[(h - 1 - y) * stride + i] = decoded.rows[y * rowBytes + i];
    return 0;
}
