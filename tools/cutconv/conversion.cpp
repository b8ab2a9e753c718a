/*
 * Converts one picture from start to end: the input is opened, recognised by its first bytes,
 * decoded to black-and-white bits, scaled if asked, encoded in memory, and only then written out.
 * The stages hand their data on through a Workspace, so one Workspace serves one conversion at a
 * time but can be reused for the next. Each step runs only if the one before it succeeded, and the
 * first fault is what the caller gets. ConvertToPending ends before the output is synced and
 * published, while ConvertFile carries out those steps too.
 */
#include "tools/cutconv/conversion.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cutload.h"
#include "tools/cutconv/bmp_format.h"
#include "tools/cutconv/cut_reading.h"
#include "tools/cutconv/file_signatures.h"
#include "tools/cutconv/netpbm_format.h"
#include "tools/cutconv/png_format.h"
#include "tools/cutconv/thumbnail.h"

namespace {

std::string LowerCase(std::string text) {
    for (char& c : text) {
        // Changes only A to Z whatever the locale, so the bytes of UTF-8 names pass through
        // unaltered.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string LowerCaseExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder name: "a.b/c" has no extension, while
    // "a.b/c.PNG" gives ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return LowerCase(path.substr(dot));
}

ConvertResult EncodeCut(const BitPicture& picture, std::vector<uint8_t>* bytes) {
    // Allocated at the encoder's bound and trimmed to the real size after the call. Since size
    // starts at 0, a call that fails without setting it leaves the buffer empty.
    bytes->resize(cutload_encode_bound(picture.width(), picture.height()));
    size_t size = 0;
    cutload_failure failure;
    const cutload_status status =
        cutload_encode(picture.width(), picture.height(), picture.Row(0), static_cast<ptrdiff_t>(picture.stride()),
                       bytes->data(), bytes->size(), &size, &failure);
    bytes->resize(size);
    switch (status) {
        case CUTLOAD_OK: return ConvertResult();
        case CUTLOAD_TOO_WIDE:
            return Fault(ConvertFault::kTooWide, "the picture is " + std::to_string(picture.width()) +
                                                     " pixels wide; CUT pictures are at most " +
                                                     std::to_string(CUTLOAD_MAX_WIDTH) + " pixels wide");
        // The one status whose text is drawn from the failure record; the others are worded from
        // the width or the status alone.
        case CUTLOAD_RECORD_TOO_LONG: {
            char line[256];
            cutload_describe_failure(&failure, line, sizeof line);
            return Fault(ConvertFault::kCannotEncode, line);
        }
        default: return Fault(ConvertFault::kCannotEncode, cutload_status_text(status));
    }
}

// EncodePng is the only encoder handed a modifiable picture, so callers should not count on the
// picture's bits being unchanged afterwards.
ConvertResult EncodeBits(BitPicture* picture, PictureFormat format, std::vector<uint8_t>* bytes) {
    switch (format) {
        case PictureFormat::kCut: return EncodeCut(*picture, bytes);
        case PictureFormat::kPng: return EncodePng(picture, bytes);
        case PictureFormat::kPbm: return EncodePbm(*picture, bytes);
        case PictureFormat::kBmp: return EncodeBmp(*picture, bytes);
        // Listed instead of a default, so that a compiler's switch warning can point out a new
        // format that has no encoder.
        case PictureFormat::kUnknown: break;
    }
    return Fault(ConvertFault::kCannotWrite, "no picture format for this file name");
}

ConvertResult WriteToStandardOutput(const std::vector<uint8_t>& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        // A pipe or terminal may take only part of the bytes, so each round goes on from where the
        // last one stopped.
        const ssize_t count = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (count < 0 && errno == EINTR) continue;
        // A count of 0 sets no errno, so it is reported as ENOSPC; carrying on instead could loop
        // forever.
        if (count <= 0) {
            return Fault(ConvertFault::kCannotWrite,
                         std::string("cannot write to standard output: ") + std::strerror(count < 0 ? errno : ENOSPC));
        }
        written += static_cast<size_t>(count);
    }
    return ConvertResult();
}

PictureFormat OutputFormat(const ConvertOptions& options, const std::string& output) {
    // An explicit format beats the extension: with kPng, "a.bmp" receives PNG data. If neither
    // gives a format, kUnknown travels on and becomes a fault in EncodeBits.
    return options.format != PictureFormat::kUnknown ? options.format : FormatFromPath(output);
}

// Opens and decodes the input into the workspace's picture.
ConvertResult ReadInput(const std::string& input, const ConvertOptions& options, Workspace* workspace,
                        FileIdentity* identity, const std::string& output) {
    // Owned by this function, so the stream is gone before ConvertToPending opens the output. The
    // identity copied out is what publishing later needs to recognise the input.
    std::unique_ptr<InputStream> stream;
    ConvertResult result = InputStream::Open(input, &stream);
    if (!Succeeded(result)) return result;
    *identity = stream->Identity();
    if (output != "-") {
        // Checked first so that a refused output costs no decoding; checked again when publishing.
        result = CheckNotTheInput(output, *identity);
        // The test against the input comes before the one for an existing file and does not look
        // at replace, so --force cannot lift it.
        if (!Succeeded(result)) return result;
        if (!options.replace && PathExists(output)) return OutputExistsFault(output);
    }
    return DecodeInput(stream.get(), options.tone, workspace);
}

// Reads the input and encodes the output into the workspace.
ConvertResult ReadAndEncode(const std::string& input, const std::string& output, const ConvertOptions& options,
                            Workspace* workspace, FileIdentity* inputIdentity) {
    ConvertResult result = ReadInput(input, options, workspace, inputIdentity, output);
    if (Succeeded(result)) result = EncodeOutput(OutputFormat(options, output), options.fitSize, workspace);
    return result;
}

}  // namespace

PictureFormat FormatFromPath(const std::string& path) {
    const std::string extension = LowerCaseExtension(path);
    // Drops the dot, as FormatFromName expects a bare name. For "a." that leaves an empty name,
    // which gives kUnknown.
    return extension.empty() ? PictureFormat::kUnknown : FormatFromName(extension.substr(1));
}

PictureFormat FormatFromName(const std::string& name) {
    // Only output formats are named here; PGM and PPM are missing because inputs are recognised by
    // content, not by name.
    const std::string lower = LowerCase(name);
    if (lower == "cut") return PictureFormat::kCut;
    if (lower == "png") return PictureFormat::kPng;
    if (lower == "pbm") return PictureFormat::kPbm;
    if (lower == "bmp") return PictureFormat::kBmp;
    return PictureFormat::kUnknown;
}

const char* FormatExtension(PictureFormat format) {
    switch (format) {
        case PictureFormat::kCut: return ".cut";
        case PictureFormat::kPng: return ".png";
        case PictureFormat::kPbm: return ".pbm";
        case PictureFormat::kBmp: return ".bmp";
        case PictureFormat::kUnknown: break;
    }
    return "";
}

ConvertResult DecodeInput(InputStream* input, const ToneOptions& tone, Workspace* workspace) {
    // Content decides, not the file name, so a PNG called x.cut is still read as a PNG. CUT is
    // tried last and without a signature test: whatever is neither PNG nor Netpbm goes to the CUT
    // reader, which has to refuse it if it is damaged.
    const size_t available = input->Fill(kSignatureBytes);
    if (HasPngSignature(input->Peek(), available)) return DecodePng(input, tone, &workspace->picture);
    if (HasNetpbmSignature(input->Peek(), available)) return DecodeNetpbm(input, tone, &workspace->picture);
    size_t size = 0;
    // The tone options are not passed on, since CUT pictures are black and white already. The
    // reader is told the data's size separately from the reusable buffer.
    const ConvertResult read = ReadCutData(input, &workspace->cutData, &size);
    if (!Succeeded(read)) return read;
    return ReadCutPicture(workspace->cutData.data(), size, &workspace->picture).result;
}

ConvertResult EncodeOutput(PictureFormat format, uint32_t fitSize, Workspace* workspace) {
    BitPicture& picture = workspace->picture;
    // Tested first, so that neither the scaler nor an encoder is given a picture without pixels.
    if (picture.empty()) return NoPixelsFault(picture.width(), picture.height(), "an output");
    uint32_t width = picture.width();
    uint32_t height = picture.height();
    if (fitSize != 0) FitWithin(picture.width(), picture.height(), fitSize, &width, &height);
    // When no scaling is asked for, or the fit leaves both sides as they were, the bits are
    // encoded directly without passing through grey.
    if (width == picture.width() && height == picture.height()) return EncodeBits(&picture, format, &workspace->encoded);
    AverageToGrey(picture, width, height, &workspace->grey);
    // Only PNG keeps the averaged grey levels. For the other formats they are reduced to two tones
    // in a picture of their own.
    if (format == PictureFormat::kPng) return EncodeGreyPng(width, height, workspace->grey.data(), &workspace->encoded);
    GreyToBits(workspace->grey, width, height, &workspace->scaled);
    return EncodeBits(&workspace->scaled, format, &workspace->encoded);
}

ConvertResult ConvertToPending(const std::string& input, const std::string& output, const ConvertOptions& options,
                               Workspace* workspace, PendingOutput* pending, FileIdentity* inputIdentity) {
    // Decoding and encoding finish before the output is opened, so an unreadable input creates no
    // output. On success the pending output holds all the bytes, but the caller still has to make
    // them durable and publish them with the input's identity.
    ConvertResult result = ReadAndEncode(input, output, options, workspace, inputIdentity);
    if (Succeeded(result)) result = pending->Open(output, options.replace);
    if (Succeeded(result)) result = pending->Write(workspace->encoded.data(), workspace->encoded.size());
    return result;
}

ConvertResult ConvertFile(const std::string& input, const std::string& output, const ConvertOptions& options,
                          Workspace* workspace) {
    // Standard output cannot be synced or put in place, so it skips the pending file. The whole
    // picture is encoded before the first byte goes out, so a bad input writes nothing.
    if (output == "-") {
        FileIdentity identity;
        ConvertResult result = ReadAndEncode(input, output, options, workspace, &identity);
        if (Succeeded(result)) result = WriteToStandardOutput(workspace->encoded);
        return result;
    }
    PendingOutput pending;
    FileIdentity identity;
    ConvertResult result = ConvertToPending(input, output, options, workspace, &pending, &identity);
    // The order matters: the data is made durable before the name refers to it, or a crash could
    // leave a named file with missing contents. The folder comes last, to make the new name
    // durable too; if that step fails, the fault is returned although the output is already in
    // place.
    if (Succeeded(result)) result = pending.Sync();
    if (Succeeded(result)) result = pending.Publish(identity);
    if (Succeeded(result)) result = SyncFolder(FolderOf(output));
    return result;
}

ConvertResult ConvertFile(const std::string& input, const std::string& output, const ConvertOptions& options) {
    // Lives for this call only. Callers with many files can pass their own Workspace to the other
    // overload and reuse its buffers.
    Workspace workspace;
    return ConvertFile(input, output, options, &workspace);
}
