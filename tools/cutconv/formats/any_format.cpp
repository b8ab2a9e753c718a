/*
 * Turns an input into a bit picture and that picture into the bytes of an output, with one
 * Workspace holding every stage. DecodeInput picks a decoder from the leading bytes, not from a
 * file name, and fills workspace->picture. EncodeOutput takes that picture, scales it when asked
 * and leaves the result in workspace->encoded, so it needs a successful DecodeInput first.
 */
#include "tools/cutconv/formats/any_format.h"

#include <cstring>
#include <new>
#include <string>

#include "cutload.h"

#include "tools/cutconv/formats/bmp_format.h"
#include "tools/cutconv/formats/cut_format.h"
#include "tools/cutconv/formats/file_signatures.h"
#include "tools/cutconv/formats/netpbm_format.h"
#include "tools/cutconv/formats/png_reader.h"
#include "tools/cutconv/formats/png_writer.h"
#include "tools/cutconv/formats/thumbnail.h"

namespace {

const char* const kReadFormats = "CUT, PNG, BMP, PBM, PGM, PPM and PAM pictures";

ConvertResult EncodeBits(BitPicture* picture, PictureFormat format, std::vector<uint8_t>* bytes) {
    switch (format) {
        case PictureFormat::kCut: return EncodeCut(*picture, bytes);
        case PictureFormat::kPng: return EncodePng(picture, bytes);
        case PictureFormat::kPbm: return EncodePbm(*picture, bytes);
        case PictureFormat::kBmp: return EncodeBmp(*picture, bytes);
        // Leaves the switch for the fault after it, which also catches a value outside the
        // enumeration.
        case PictureFormat::kUnknown: break;
    }
    return Fault(ConvertFault::kCannotWrite, "no picture format for this file name");
}

}  // namespace

void Workspace::ReserveForTheLargestPicture() {
    if (sizeof(void*) < 8) return;  // not in a 32-bit address space
    const size_t largestRows = BitPicture::BytesFor(CUTLOAD_MAX_WIDTH, CUTLOAD_MAX_HEIGHT);
    try {
        cutData.Reserve(CUTLOAD_MAX_DATA_SIZE);
        picture.Reserve(largestRows);
        // The margin is a 64th of the rows plus 4096 bytes: 640000 bytes of rows would reserve
        // 654096.
        encoded.reserve(largestRows + largestRows / 64 + 4096);  // the largest PNG, BMP, PBM or CUT file
    } catch (const std::bad_alloc&) {
        // Too little address space (a ulimit -v, say): the buffers grow as pictures need, as they always may.
    }
}

ConvertResult DecodeInput(InputStream* input, const ToneOptions& tone, Workspace* workspace) {
    // Fill consumes nothing, so the decoder chosen below still reads from the first byte.
    const size_t available = input->Fill(kSignatureBytes);
    const uint8_t* first = input->Peek();
    // Checked before the signatures, because a read error also leaves few bytes and would
    // otherwise be reported as a short or unknown file.
    if (input->Failed() != 0) return Fault(ConvertFault::kCannotRead, std::strerror(input->Failed()));
    if (HasPngSignature(first, available)) return DecodePng(input, tone, &workspace->picture);
    if (HasNetpbmSignature(first, available)) return DecodeNetpbm(input, tone, &workspace->picture);
    if (HasBmpSignature(first, available)) return DecodeBmp(input, tone, &workspace->picture);
    if (!cutload_has_signature(first, available)) {
        // Tested after the signatures, so a short input that matches one still reaches its
        // decoder. Beyond this check at least CUTLOAD_SIGNATURE_SIZE bytes are there, which
        // matters to QuotedSignature, as it is given no length.
        if (available < CUTLOAD_SIGNATURE_SIZE) {
            return Fault(ConvertFault::kTooShort, "only " + std::to_string(available) + (available == 1 ? " byte" : " bytes"));
        }
        const char* format = NameFileFormat(first, available);
        return Fault(format != nullptr ? ConvertFault::kOtherFormat : ConvertFault::kUnknownFormat,
                     (format != nullptr ? std::string(format) : "the data begins with " + QuotedSignature(first)) +
                         ", which cutconv does not read (it reads " + kReadFormats + ")");
    }
    size_t size = 0;
    const ConvertResult read = ReadCutData(input, &workspace->cutData, &size);
    if (!Succeeded(read)) return read;
    return ReadCutPicture(workspace->cutData.data(), size, &workspace->picture).result;
}

ConvertResult EncodeOutput(PictureFormat format, uint32_t fitSize, Workspace* workspace) {
    BitPicture& picture = workspace->picture;
    // Refused first, so neither the scaling nor an encoder is handed an empty picture.
    if (picture.empty()) return NoPixelsFault(picture.width(), picture.height(), "an output");
    uint32_t width = picture.width();
    uint32_t height = picture.height();
    if (fitSize != 0) FitWithin(picture.width(), picture.height(), fitSize, &width, &height);
    // A fitSize of 0, or a fit that changes nothing, skips the grey step and encodes the decoded
    // bits directly.
    if (width == picture.width() && height == picture.height()) return EncodeBits(&picture, format, &workspace->encoded);
    AverageToGrey(picture, width, height, &workspace->grey);
    // PNG takes the averaged greys as they are. The other formats go through EncodeBits, so the
    // greys are first reduced to bits, in a picture separate from the decoded one.
    if (format == PictureFormat::kPng) return EncodeGreyPng(width, height, workspace->grey.data(), &workspace->encoded);
    GreyToBits(workspace->grey, width, height, &workspace->scaled);
    return EncodeBits(&workspace->scaled, format, &workspace->encoded);
}
