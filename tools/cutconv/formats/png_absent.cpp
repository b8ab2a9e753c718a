// PNG in a build without libpng: every PNG to read or write is refused, saying why.
#include "tools/cutconv/formats/png_reader.h"
#include "tools/cutconv/formats/png_writer.h"

namespace {

// Gives every refusal the same fault and reason, with `what` in front: "PNG cannot be written;
// this cutconv was built without libpng".
ConvertResult NoPngSupport(const char* what) {
    return Fault(ConvertFault::kNoPngSupport, std::string(what) + "; this cutconv was built without libpng");
}

}  // namespace

// The parameters are unnamed because nothing uses them: the picture and the output vector stay as
// they were.
ConvertResult EncodePng(BitPicture*, std::vector<uint8_t>*) { return NoPngSupport("PNG cannot be written"); }

ConvertResult EncodeGreyPng(uint32_t, uint32_t, const uint8_t*, std::vector<uint8_t>*) {
    return NoPngSupport("PNG cannot be written");
}

// No byte of the input is consumed and the picture is not emptied, so the result alone tells of
// the failure.
ConvertResult DecodePng(InputStream*, const ToneOptions&, BitPicture*) { return NoPngSupport("a PNG picture cannot be read"); }

ConvertResult DecodePng(const uint8_t*, size_t, BitPicture*) { return NoPngSupport("a PNG picture cannot be read"); }

ConvertResult DecodePngWithLibpng(InputStream*, const ToneOptions&, BitPicture*, const TakenBytes&) {
    return NoPngSupport("a PNG picture cannot be read");
}

const char* PngSupportText() { return "none (built without libpng)"; }
