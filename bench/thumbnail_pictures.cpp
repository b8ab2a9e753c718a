#include "bench/thumbnail_pictures.h"

#include <algorithm>

#include "bench/seeded_generator.h"
#include "cut/cut_encode.h"
#include "cutload.h"

using cutload::core::CutMaxLiteralsPerRecord;

namespace {

// Rows that differ from the row above as a dithered photograph does (in most
// bytes, as many as a record holds) or as line art (one row in eight, in a
// few bytes), encoded.
std::vector<uint8_t> Encoded(uint32_t width, uint32_t height, bool dense, uint64_t seed) {
    const size_t rowBytes = (width + 7) / 8;
    const uint32_t mostChanges = static_cast<uint32_t>(std::min<size_t>(CutMaxLiteralsPerRecord(width), rowBytes));
    std::vector<uint8_t> rows(rowBytes * height, 0);
    SeededGenerator generator{seed};
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rows.data() + y * rowBytes;
        if (y > 0) std::copy(row - rowBytes, row, row);
        uint32_t changes = 0;
        if (dense) {
            changes = mostChanges - generator.Below(mostChanges / 8 + 1);
        } else if (y == 0 || generator.Below(8) == 0) {
            changes = std::min<uint32_t>(1 + generator.Below(8), mostChanges);
        }
        // Distinct bytes: a stride through the row that is prime to it.
        const size_t start = generator.Below(static_cast<uint32_t>(rowBytes));
        for (uint32_t n = 0; n < changes; ++n) row[(start + n * size_t{7}) % rowBytes] ^= generator.NonZeroByte();
    }
    std::vector<uint8_t> data(cutload_encode_bound(width, height));
    size_t size = 0;
    if (cutload_encode(width, height, rows.data(), static_cast<ptrdiff_t>(rowBytes), data.data(), data.size(), &size,
                       nullptr) != CUTLOAD_OK)
        size = 0;
    data.resize(size);
    return data;
}

}  // namespace

std::vector<ThumbnailPicture> MakeThumbnailPictures() {
    return {
        {"page 2048 x 2896, line art", 2048, 2896, Encoded(2048, 2896, false, 0x7A6E)},
        {"page 2048 x 2896, dithered", 2048, 2896, Encoded(2048, 2896, true, 0xD17E)},
        {"small 640 x 400, line art", 640, 400, Encoded(640, 400, false, 0x5A11)},
        {"small 640 x 400, dithered", 640, 400, Encoded(640, 400, true, 0x5D17)},
    };
}

void FitThumbnail(uint32_t width, uint32_t height, uint32_t limit, uint32_t* fitWidth, uint32_t* fitHeight) {
    const uint64_t longer = std::max(width, height);
    *fitWidth = std::max<uint32_t>(1, static_cast<uint32_t>((width * uint64_t{limit} + longer / 2) / longer));
    *fitHeight = std::max<uint32_t>(1, static_cast<uint32_t>((height * uint64_t{limit} + longer / 2) / longer));
}
