#include "tests/support/reference_decoder.h"

int ReferenceDecodeCut(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                       std::vector<uint8_t>* bits) {
    if (size < 64) return 8;
    const char signature[] = "CUT_V";
    for (int i = 0; i < 5; ++i)
        if (data[i] != static_cast<uint8_t>(signature[i])) return 2;
    const uint32_t w = data[48] * 256u + data[49];
    const uint32_t h = data[50] * 256u + data[51];
    *width = w;
    *height = h;
    if (w > 2048) return 2;
    const size_t rowBytes = (w + 7) / 8;
    const size_t flagBytes = (rowBytes + 7) / 8;
    const size_t stride = (w + 31) / 32 * 4;
    // Rows are kept top-down as they are decoded, so that a header claiming
    // 65535 rows over a few bytes of data costs only the rows really there.
    std::vector<uint8_t> rows;
    std::vector<uint8_t> row(rowBytes, 0);
    size_t at = 52;
    for (uint32_t y = 0; y < h; ++y) {
        if (at >= size) return 3;
        const size_t length = data[at];
        if (length == 0 || length > size - at) return 3;
        if (length > 1) {
            if (length < 1 + flagBytes) return 3;
            size_t literal = at + 1 + flagBytes;
            for (size_t i = 0; i < flagBytes * 8; ++i) {
                const bool set = (data[at + 1 + i / 8] >> (7 - i % 8)) & 1;
                if (!set) continue;
                if (literal >= at + length) return 3;
                if (i < rowBytes) row[i] ^= data[literal];
                ++literal;
            }
        }
        rows.insert(rows.end(), row.begin(), row.end());
        at += length;
    }
    bits->assign(stride * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (size_t i = 0; i < rowBytes; ++i) (*bits)[(h - 1 - y) * stride + i] = rows[y * rowBytes + i];
    return 0;
}
