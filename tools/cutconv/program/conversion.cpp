/*
 * Converts one picture in stages that share a Workspace: the input is decoded into its picture,
 * encoded into its byte buffer, and written from there. Each stage runs only if the one before
 * succeeded, and the first failure is what the caller gets. ConvertToPending stops with the output
 * written but not yet published, so a batch can publish many together; ConvertFile carries a
 * single output through to the end.
 */
#include "tools/cutconv/program/conversion.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "tools/cutconv/files/descriptors.h"
#include "tools/cutconv/files/file_paths.h"
#include "tools/cutconv/files/input_stream.h"

namespace {

ConvertResult WriteToStandardOutput(const std::vector<uint8_t>& bytes) {
    const int error = WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
    if (error == 0) return ConvertResult();
    return Fault(ConvertFault::kCannotWrite, std::string("cannot write to standard output: ") + std::strerror(error));
}

PictureFormat OutputFormat(const ConvertOptions& options, const std::string& output) {
    // A chosen format wins over the name: BMP with the output "a.png" writes a BMP into a.png.
    return options.format != PictureFormat::kUnknown ? options.format : FormatFromPath(output);
}

// Opens and decodes the input into the workspace's picture.
ConvertResult ReadInput(const std::string& input, const ConvertOptions& options, Workspace* workspace,
                        FileIdentity* identity, const std::string& output) {
    std::unique_ptr<InputStream> stream;
    ConvertResult result = InputStream::Open(input, &stream);
    if (!Succeeded(result)) return result;
    *identity = stream->Identity();
    // Standard output has no name to check. For a file, the identity filled in above is also
    // handed back, because publishing needs it again.
    if (output != "-") {
        // Checked first so that a refused output costs no decoding; checked again when publishing.
        result = CheckNotTheInput(output, *identity);
        if (!Succeeded(result)) return result;
        result = CheckOutputName(output, options.replace);
        if (!Succeeded(result)) return result;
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

ConvertResult ConvertToPending(const std::string& input, const std::string& output, const ConvertOptions& options,
                               Workspace* workspace, PendingOutput* pending, FileIdentity* inputIdentity) {
    ConvertResult result = ReadAndEncode(input, output, options, workspace, inputIdentity);
    // Opened only once the encoded bytes are complete, so an input that cannot be decoded never
    // opens an output.
    if (Succeeded(result)) result = pending->Open(output, options.replace);
    if (Succeeded(result)) result = pending->Write(workspace->encoded.data(), workspace->encoded.size());
    return result;
}

ConvertResult ConvertFile(const std::string& input, const std::string& output, const ConvertOptions& options,
                          Workspace* workspace) {
    if (output == "-") {
        FileIdentity identity;
        ConvertResult result = ReadAndEncode(input, output, options, workspace, &identity);
        // Nothing reaches standard output unless the whole picture was encoded; there is no file
        // to sync or publish.
        if (Succeeded(result)) result = WriteToStandardOutput(workspace->encoded);
        return result;
    }
    PendingOutput pending;
    FileIdentity identity;
    ConvertResult result = ConvertToPending(input, output, options, workspace, &pending, &identity);
    // The order matters: the contents are synced before the output gets its name, so that a crash
    // cannot leave the name on incomplete data, and the folder is synced last to make the name
    // itself last. If that final step fails, the result is a failure although the output is
    // already in place.
    if (Succeeded(result)) result = pending.Sync();
    if (Succeeded(result)) result = pending.Publish(identity);
    if (Succeeded(result)) result = SyncFolder(FolderOf(output));
    return result;
}

ConvertResult ConvertFile(const std::string& input, const std::string& output, const ConvertOptions& options) {
    // Used for this one conversion; callers with many pass their own and reuse its buffers.
    Workspace workspace;
    return ConvertFile(input, output, options, &workspace);
}
