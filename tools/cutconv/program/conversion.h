// One file from one picture format to another: read, check, encode, write atomically.
#ifndef TOOLS_CUTCONV_PROGRAM_CONVERSION_H
#define TOOLS_CUTCONV_PROGRAM_CONVERSION_H

#include <cstdint>
#include <string>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/file_identity.h"
#include "tools/cutconv/files/output_file.h"
#include "tools/cutconv/formats/any_format.h"
#include "tools/cutconv/formats/picture_format.h"
#include "tools/cutconv/formats/tone_mapping.h"

struct ConvertOptions {
    PictureFormat format = PictureFormat::kUnknown;  // kUnknown: from the output's extension
    bool replace = false;                            // --force
    ToneOptions tone;                                // for inputs other than CUT and PBM
    uint32_t fitSize = 0;                            // --size: fit within N x N; 0 keeps the size
};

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
