// libFuzzer target for the encoder: the input's first two bytes give the
// width (1 to 2048), the rest are the rows (as many whole rows as there
// are). Every encode path must write the plain path's bytes, or refuse the
// same row, and what it writes must decode back to the very rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cut/cut_encode.h"
#include "cut/cut_format.h"
#include "cutload.h"
#include "fuzz/fuzz_targets.h"

using namespace cutload::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t width = 1 + ((static_cast<uint32_t>(data[0]) << 8 | data[1]) % kCutMaxWidth);
    const size_t rowBytes = static_cast<size_t>(CutRowBytes(width));
    const uint32_t height = static_cast<uint32_t>(std::min<size_t>((size - 2) / rowBytes, kCutMaxHeight));
    if (height == 0) return 0;
    // The rows in a block of their own size, so that a read past them is seen.
    std::vector<uint8_t> rows(data + 2, data + 2 + rowBytes * height);
    const size_t bound = CutEncodedSizeBound(width, height);
    std::vector<uint8_t> plain(bound), fast(bound);
    const CutEncodeResult byPlain =
        EncodeCutPictureWith(CutEncodePath::kPlain, width, height, rows.data(), static_cast<ptrdiff_t>(rowBytes), plain.data());
    if (CutEncodePathRuns(CutEncodePath::kSsse3)) {
        const CutEncodeResult byFast =
            EncodeCutPictureWith(CutEncodePath::kSsse3, width, height, rows.data(), static_cast<ptrdiff_t>(rowBytes), fast.data());
        if (byFast.fault != byPlain.fault || byFast.size != byPlain.size || byFast.row != byPlain.row ||
            byFast.literalsNeeded != byPlain.literalsNeeded)
            AbortOnFault("cutload encode", "the SSSE3 path's result is not the plain path's");
        if (byPlain.fault == CutEncodeFault::kNone && std::memcmp(plain.data(), fast.data(), byPlain.size) != 0)
            AbortOnFault("cutload encode", "the SSSE3 path's bytes are not the plain path's");
    }
    if (byPlain.fault != CutEncodeFault::kNone) return 0;
    std::vector<uint8_t> encoded(plain.begin(), plain.begin() + static_cast<ptrdiff_t>(byPlain.size));
    std::vector<uint8_t> decoded(rowBytes * height);
    if (cutload_decode(encoded.data(), encoded.size(), decoded.data(), static_cast<ptrdiff_t>(rowBytes), nullptr) != CUTLOAD_OK ||
        decoded != rows)
        AbortOnFault("cutload encode", "what the encoder wrote does not decode to its rows");
    return 0;
}
