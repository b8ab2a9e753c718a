// cutconv: CUT pictures to PNG, PBM or BMP and back, and a report of damaged files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/cutconv/batch.h"
#include "tools/cutconv/command_line.h"
#include "tools/cutconv/conversion.h"
#include "tools/cutconv/cut_reading.h"

namespace {

// The exit codes a calling script sees: 1 means that at least one file failed, 2 that the command
// itself could not be carried out as given.
constexpr int kExitAllConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

int UsageFailure(const std::string& message) {
    std::fprintf(stderr, "cutconv: %s\nTry 'cutconv --help'.\n", message.c_str());
    return kExitUsage;
}

// Goes on after a bad file, so every input gets its line; one failure is enough to change the exit
// code. Read errors go to standard output too, as part of the report.
int RunInfo(const std::vector<std::string>& files) {
    int exitCode = kExitAllConverted;
    for (const std::string& file : files) {
        std::vector<uint8_t> data;
        const ConvertResult read = ReadWholeFile(file, &data);
        if (!Succeeded(read)) {
            std::printf("%s: %s\n", file.c_str(), DescribeResult(read).c_str());
            exitCode = kExitSomeFailed;
            continue;
        }
        // No picture is wanted, only the verdict, but the rows are still decoded to find broken
        // records.
        const CutReport report = ReadCutPicture(data.data(), data.size(), nullptr);
        std::printf("%s: %s\n", file.c_str(), CutReportLine(report).c_str());
        if (!Succeeded(report.result)) exitCode = kExitSomeFailed;
    }
    return exitCode;
}

// Uses the first input only, so the command must hold at least one. The message goes to standard
// error because standard output may be carrying the picture.
int RunConvert(const Command& command) {
    const ConvertResult result = ConvertFile(command.inputs[0], command.output, command.replace);
    if (Succeeded(result)) return kExitAllConverted;
    std::fprintf(stderr, "cutconv: %s: %s\n", command.inputs[0].c_str(), DescribeResult(result).c_str());
    return kExitSomeFailed;
}

int RunBatchCommand(const Command& command) {
    struct stat status;
    // stat follows links, so a link to a folder will do. The check comes before any planning, and
    // a missing folder counts as a usage error, not as failed conversions.
    if (stat(command.outputFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return UsageFailure(command.outputFolder + " is not a folder");
    }
    const std::vector<BatchJob> jobs = PlanBatch(command.outputFolder, command.inputs, command.batchFormat);
    // Progress is shown only for a large enough batch and a terminal, which keeps it out of
    // redirected logs.
    const bool showProgress = jobs.size() >= kProgressMinimumFiles && isatty(STDERR_FILENO);
    const std::vector<ConvertResult> results = RunBatch(jobs, command.replace, 0, showProgress ? stderr : nullptr);
    return PrintBatchSummary(stdout, jobs, results) == 0 ? kExitAllConverted : kExitSomeFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Command command;
    std::string error;
    if (!ParseCommandLine(argc, argv, &command, &error)) return UsageFailure(error);
    switch (command.kind) {
        case CommandKind::kHelp: std::fputs(HelpText(), stdout); return kExitAllConverted;
        case CommandKind::kInfo: return RunInfo(command.inputs);
        case CommandKind::kConvert: return RunConvert(command);
        case CommandKind::kBatch: return RunBatchCommand(command);
    }
    // Reached only if the kind is none of the cases above.
    return kExitUsage;
}
