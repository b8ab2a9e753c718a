/*
 * Compares the start of some data with a table of fixed byte patterns, each at its own offset, and
 * returns the description of the first that fits. The descriptions are string literals, so the
 * returned pointer stays valid for the whole run.
 */
#include "tools/cutconv/formats/file_signatures.h"

#include <cstring>

namespace {

struct Signature {
    size_t offset;
    const char* bytes;
    // Given rather than measured: some patterns contain zero bytes, where strlen would stop.
    size_t size;
    const char* name;
};

// The formats people mistake for CUT pictures, or drop into a folder of them.
const Signature kSignatures[] = {
    {0, "\x89PNG\r\n\x1A\n", 8, "a PNG picture"},
    {0, "\xFF\xD8\xFF", 3, "a JPEG picture"},
    {0, "GIF87a", 6, "a GIF picture"},
    {0, "GIF89a", 6, "a GIF picture"},
    {0, "BM", 2, "a BMP picture"},
    {0, "II*\0", 4, "a TIFF picture"},
    {0, "MM\0*", 4, "a TIFF picture"},
    {8, "WEBP", 4, "a WebP picture"},
    {4, "ftypavif", 8, "an AVIF picture"},
    {4, "ftypheic", 8, "a HEIF picture"},
    {0, "\0\0\1\0", 4, "an ICO picture"},
    {0, "P1", 2, "a PBM picture"},
    {0, "P4", 2, "a PBM picture"},
    {0, "P2", 2, "a PGM picture"},
    {0, "P5", 2, "a PGM picture"},
    {0, "P3", 2, "a PPM picture"},
    {0, "P6", 2, "a PPM picture"},
    {0, "P7", 2, "a PAM picture"},
    {0, "%PDF", 4, "a PDF document"},
    {0, "PK\3\4", 4, "a ZIP archive"},
    {0, "\x1F\x8B", 2, "a gzip file"},
};

}  // namespace

const char* NameFileFormat(const uint8_t* data, size_t size) {
    for (const Signature& signature : kSignatures) {
        // Checked first so that memcmp stays inside short data: the WebP entry, 4 bytes at offset
        // 8, needs 12 bytes.
        if (size >= signature.offset + signature.size &&
            std::memcmp(data + signature.offset, signature.bytes, signature.size) == 0)
            return signature.name;
    }
    return nullptr;
}
