// cutconv: CUT pictures to PNG, PBM or BMP and back, and a report of damaged files.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cutload.h"
#include "tools/cutconv/files/descriptors.h"
#include "tools/cutconv/files/file_paths.h"
#include "tools/cutconv/files/temporary_files.h"
#include "tools/cutconv/formats/cut_format.h"
#include "tools/cutconv/formats/png_reader.h"
#include "tools/cutconv/program/batch.h"
#include "tools/cutconv/program/command_line.h"
#include "tools/cutconv/program/conversion.h"

namespace {

// A bad command line has its own status, so a script can tell it from pictures that failed.
constexpr int kExitAllConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

int UsageFailure(const std::string& message) {
    std::fprintf(stderr, "cutconv: %s\nTry 'cutconv --help'.\n", message.c_str());
    return kExitUsage;
}

// A file that cannot be read or is damaged gets its line and sets the exit status, but the files
// after it are still examined.
int RunInfo(const std::vector<std::string>& files) {
    int exitCode = kExitAllConverted;
    // Reused for every file; `size` tells how many bytes belong to the current one.
    ByteBuffer data;
    for (const std::string& file : files) {
        std::unique_ptr<InputStream> input;
        ConvertResult read = InputStream::Open(file, &input);
        size_t size = 0;
        if (Succeeded(read)) read = ReadCutData(input.get(), &data, &size);
        if (!Succeeded(read)) {
            std::printf("%s: %s\n", file.c_str(), DescribeResult(read).c_str());
            std::fflush(stdout);
            exitCode = kExitSomeFailed;
            continue;
        }
        // Passes no picture to fill, as only the report is used.
        const CutReport report = ReadCutPicture(data.data(), size, nullptr);
        std::printf("%s: %s\n", file.c_str(), CutReportLine(report).c_str());
        std::fflush(stdout);  // each line as it is found, also when a later input stalls or is interrupted
        if (!Succeeded(report.result)) exitCode = kExitSomeFailed;
    }
    return exitCode;
}

int RunConvert(const Command& command) {
    // As gzip does: a picture's bytes would only garble a terminal.
    if (command.output == "-" && !command.options.replace && isatty(STDOUT_FILENO)) {
        return UsageFailure(std::string(FormatName(command.options.format)) +
                            " data is not written to a terminal; redirect standard output, give -o FILE, "
                            "or -f to write it all the same");
    }
    // Uses the first input only, so the parsed command must hold at least one.
    const ConvertResult result = ConvertFile(command.inputs[0], command.output, command.options);
    if (Succeeded(result)) return kExitAllConverted;
    // Goes to standard error because standard output may be carrying the picture itself.
    std::fprintf(stderr, "cutconv: %s: %s\n", command.inputs[0].c_str(), DescribeResult(result).c_str());
    return kExitSomeFailed;
}

int RunBatchCommand(const Command& command) {
    // The output folder itself must exist, while missing sub-folders below it are made during the
    // run.
    if (!IsFolder(command.outputFolder)) return UsageFailure(command.outputFolder + " is not a folder");
    const std::vector<BatchJob> jobs =
        PlanBatch(command.outputFolder, command.inputs, command.options.format, command.recursive);
    // Without a terminal there is no progress line, which keeps its carriage returns and escape
    // sequences out of a redirected log.
    FILE* progress = isatty(STDERR_FILENO) ? stderr : nullptr;
    const std::vector<ConvertResult> results = RunBatch(jobs, command.options, command.threads, progress);
    // The count is reduced to 0 or 1 because an exit status keeps only its low 8 bits: 256
    // failures returned directly would read as success.
    return PrintBatchSummary(stdout, stderr, jobs, results) == 0 ? kExitAllConverted : kExitSomeFailed;
}

}  // namespace

int main(int argc, char** argv) {
    // Write errors are reported where they happen: a closed pipe or a file
    // size limit must not kill the program with a temporary file in flight.
    signal(SIGPIPE, SIG_IGN);
    // With both signals ignored, such writes return EPIPE or EFBIG, which the code can handle as
    // ordinary failures.
    signal(SIGXFSZ, SIG_IGN);
    Command command;
    std::string error;
    if (!ParseCommandLine(argc, argv, &command, &error)) return UsageFailure(error);
    // Resolves 0 threads to the default just as RunBatch does, so both plan from the same number.
    if (command.kind == CommandKind::kBatch)  // while no thread runs
        PrepareDescriptorsForBatch(command.threads != 0 ? command.threads : DefaultThreadCount());
    StartInterruptHandling();
    switch (command.kind) {
        case CommandKind::kHelp: std::fputs(HelpText().c_str(), stdout); return kExitAllConverted;
        case CommandKind::kVersion:
            std::printf("cutconv %s (libcutload %s)\nPNG: %s\n", CUTCONV_VERSION, cutload_version(), PngSupportText());
            return kExitAllConverted;
        case CommandKind::kInfo: return RunInfo(command.inputs);
        case CommandKind::kConvert: return RunConvert(command);
        case CommandKind::kBatch: return RunBatchCommand(command);
    }
    // Reached only if `kind` holds none of the listed values, since each case returns.
    return kExitUsage;
}
