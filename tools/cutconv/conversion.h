// One file from one picture format to another: read, check, encode, write atomically.
#ifndef TOOLS_CUTCONV_CONVERSION_H
#define TOOLS_CUTCONV_CONVERSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cutconv/bit_picture.h"
#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/input_stream.h"
#include "tools/cutconv/output_file.h"
#include "tools/cutconv/tone_mapping.h"

enum class PictureFormat { kUnknown, kCut, kPng, kPbm, kBmp };

// By the file name's extension, in any letter case: .cut, .png, .pbm, .bmp.
PictureFormat FormatFromPath(const std::string& path);

// By name: "png", "pbm", "bmp" or "cut"; kUnknown for anything else.
PictureFormat FormatFromName(const std::string& name);

// The extension written for a format, e.g. ".png".
const char* FormatExtension(PictureFormat format);

struct ConvertOptions {
    PictureFormat format = PictureFormat::kUnknown;  // kUnknown: from the output's extension
    bool replace = false;                            // --force
    ToneOptions tone;                                // for inputs other than CUT and PBM
    uint32_t fitSize = 0;                            // --size: fit within N x N; 0 keeps the size
};

// What a conversion needs besides its files, kept by each thread from one
// conversion to the next so that nothing is allocated again.
struct Workspace {
    ByteBuffer cutData;
    BitPicture picture;
    BitPicture scaled;
    std::vector<uint8_t> grey;
    std::vector<uint8_t> encoded;
};

// The picture in any input format: PNG and netpbm are known by their first
// bytes, everything else is read as CUT (and says why when it is not).
ConvertResult DecodeInput(InputStream* input, const ToneOptions& tone, Workspace* workspace);

// The picture in `format` (not kUnknown), scaled to fit `fitSize` when it is
// not 0: grey for PNG, black and white otherwise. kNoPixels for a picture of
// width or height 0, whatever the format.
ConvertResult EncodeOutput(PictureFormat format, uint32_t fitSize, Workspace* workspace);

// Reads `input` ("-": standard input), encodes it, and writes it to an
// unpublished `output` file: the caller syncs and publishes it. Refuses an
// output that is the input itself, and (without replace) one that exists.
// `inputIdentity` receives the input's identity, for Publish.
ConvertResult ConvertToPending(const std::string& input, const std::string& output, const ConvertOptions& options,
                               Workspace* workspace, PendingOutput* pending, FileIdentity* inputIdentity);

// Converts `input` to `output` and publishes it, durably; "-" as output
// writes to standard output. On failure no output is left.
ConvertResult ConvertFile(const std::string& input, const std::string& output, const ConvertOptions& options,
                          Workspace* workspace);
// The same with a workspace of its own.
ConvertResult ConvertFile(const std::string& input, const std::string& output, const ConvertOptions& options);

#endif
