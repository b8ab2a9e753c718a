/*
 * Runs cutconv's readers over arbitrary bytes and returns null, or a text for the first check that
 * failed. FuzzDecoder drives one decoder under three tone rules and passes each non-empty picture
 * to CheckRoundTrip, which writes it, reads it back and compares the rows. FuzzCutconvBilevelPng
 * compares two readers instead: libpng from the start of the data, and ReadBilevelPng, with libpng
 * carrying on in the same stream where that one gives up.
 */
#include "fuzz/cutconv_fuzz_targets.h"

#include <memory>
#include <vector>

#include "cutload.h"
#include "tools/cutconv/program/conversion.h"
#include "tools/cutconv/formats/bilevel_png_reader.h"
#include "tools/cutconv/formats/bmp_format.h"
#include "tools/cutconv/formats/netpbm_format.h"
#include "tools/cutconv/formats/png_writer.h"
#include "tools/cutconv/formats/png_reader.h"

namespace {

using Decoder = ConvertResult (*)(InputStream*, const ToneOptions&, BitPicture*);

// Joins the rows into one block with no trace of where each begins, so equal results do not by
// themselves prove equal dimensions.
std::vector<uint8_t> RowsOf(const BitPicture& picture) {
    std::vector<uint8_t> rows;
    for (uint32_t r = 0; r < picture.height(); ++r)
        rows.insert(rows.end(), picture.Row(r), picture.Row(r) + picture.rowBytes());
    return rows;
}

// The picture written as `format` and read back through DecodeInput.
const char* CheckRoundTrip(const std::vector<uint8_t>& rows, PictureFormat format, Workspace* workspace) {
    if (!Succeeded(EncodeOutput(format, 0, workspace))) return "a picture that reads cannot be written";
    const std::vector<uint8_t> written = workspace->encoded;
    InputStream again(written.data(), written.size());
    // A fresh workspace, so that nothing left from the first picture can pass for the result of
    // reading back.
    Workspace second;
    if (!Succeeded(DecodeInput(&again, ToneOptions(), &second))) return "a written picture does not read back";
    if (RowsOf(second.picture) != rows) return "a written picture reads back with other pixels";
    return nullptr;
}

const char* FuzzDecoder(Decoder decode, const uint8_t* data, size_t size) {
    // With a block of the input's own size, AddressSanitizer can report a read past the end. Empty
    // input still gets one byte, but the stream is told size 0.
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    std::copy(data, data + size, copy.get());
    const ToneOptions rules[] = {{ToneRule::kTwoColours, 128}, {ToneRule::kThreshold, 100}, {ToneRule::kDither, 0}};
    for (const ToneOptions& rule : rules) {
        // Reading uses up the stream, so each rule starts with a new one.
        InputStream input(copy.get(), size);
        Workspace workspace;
        const ConvertResult result = decode(&input, rule, &workspace.picture);
        if (!Succeeded(result)) {
            // Refusing the input is a valid outcome, provided the result says why.
            if (result.detail.empty()) return "a refusal without a reason";
            continue;
        }
        const BitPicture& picture = workspace.picture;
        if (picture.width() > CUTLOAD_MAX_WIDTH || picture.height() > CUTLOAD_MAX_HEIGHT)
            return "a picture larger than CUT holds";
        if (picture.empty()) continue;  // refused by every writer; tested elsewhere
        const uint8_t mask = LastByteMask(picture.width());
        for (uint32_t r = 0; r < picture.height(); ++r) {
            // Promotion to int also sets the bits above the low eight in ~mask; the AND with a row
            // byte drops them.
            if ((picture.Row(r)[picture.rowBytes() - 1] & ~mask) != 0) return "bits set beyond the width";
        }
        // Saved before any writer runs, since the comparison needs the pixels as first read.
        const std::vector<uint8_t> rows = RowsOf(picture);
        // PBM first: the PNG writer filters the rows in place.
        for (PictureFormat format : {PictureFormat::kPbm, PictureFormat::kPng}) {
            if (const char* fault = CheckRoundTrip(rows, format, &workspace)) return fault;
        }
    }
    return nullptr;
}

}  // namespace

const char* FuzzCutconvNetpbm(const uint8_t* data, size_t size) { return FuzzDecoder(DecodeNetpbm, data, size); }

const char* FuzzCutconvPng(const uint8_t* data, size_t size) { return FuzzDecoder(DecodePng, data, size); }

const char* FuzzCutconvBilevelPng(const uint8_t* data, size_t size) {
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    std::copy(data, data + size, copy.get());
    const ToneOptions rules[] = {{ToneRule::kTwoColours, 128}, {ToneRule::kThreshold, 100}};
    for (const ToneOptions& rule : rules) {
        InputStream alone(copy.get(), size);
        BitPicture byLibpng;
        // The yardstick for both branches below: libpng on the untouched data, with no bytes taken
        // beforehand.
        const ConvertResult libpng = DecodePngWithLibpng(&alone, rule, &byLibpng, TakenBytes());
        InputStream input(copy.get(), size);
        BitPicture read;
        TakenBytes taken;
        if (ReadBilevelPng(&input, rule, &read, &taken)) {
            // This holds one way only: the own reader may leave a PNG that libpng accepts, but
            // must not take one that libpng refuses.
            if (!Succeeded(libpng)) return "the own reader took a PNG that libpng refuses";
            // Sizes are compared first because one row of two bytes and two rows of one byte look
            // alike to RowsOf.
            if (read.width() != byLibpng.width() || read.height() != byLibpng.height() || RowsOf(read) != RowsOf(byLibpng))
                return "the own reader read other pixels than libpng";
            continue;
        }
        BitPicture after;
        // `input` is not rewound: libpng gets the bytes already read through `taken` and the rest
        // from the stream. Fault and detail must both match, so a refusal has to read the same
        // either way.
        const ConvertResult handedOn = DecodePngWithLibpng(&input, rule, &after, taken);
        if (handedOn.fault != libpng.fault || handedOn.detail != libpng.detail)
            return "libpng after the own reader's bytes answers otherwise than from the start";
        if (Succeeded(libpng) && RowsOf(after) != RowsOf(byLibpng)) return "libpng after the own reader's bytes reads other pixels";
    }
    return nullptr;
}

const char* FuzzCutconvBmp(const uint8_t* data, size_t size) { return FuzzDecoder(DecodeBmp, data, size); }
