#include "tools/cutconv/command_line.h"

#include <cstring>

namespace {

bool UsageError(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

}  // namespace

const char* HelpText() {
    return "cutconv: converts CUT pictures to PNG, PBM or BMP, and PNG or PBM back to CUT.\n"
           "\n"
           "Commands:\n"
           "  cutconv info FILE...                 size, record count and soundness of each CUT file;\n"
           "                                       where and why a damaged file goes wrong\n"
           "  cutconv [--force] IN -o OUT          converts one file; the format comes from OUT's\n"
           "                                       extension: .png .pbm .bmp, or .cut from a PNG or PBM\n"
           "  cutconv [--force] [--format FMT] -d OUTDIR FILE...\n"
           "                                       converts many files into OUTDIR on all cores,\n"
           "                                       as FMT: png (the default), pbm, bmp or cut\n"
           "  cutconv --help                       this text\n"
           "\n"
           "Options:\n"
           "  -o OUT        the output file\n"
           "  -d OUTDIR     the output folder of a batch; it must exist\n"
           "  --format FMT  the output format of a batch\n"
           "  -f, --force   replace outputs that are there already (never done otherwise)\n"
           "\n"
           "Rows are counted from 0, the top row. Outputs are written whole or not at all.\n"
           "Exit status: 0 when every file converted (or is well formed, for info),\n"
           "1 when some input failed, 2 for a usage error.\n";
}

bool ParseCommandLine(int argc, const char* const* argv, Command* command, std::string* error) {
    Command parsed;
    bool haveOutput = false;
    bool haveFolder = false;
    bool haveFormat = false;
    bool optionsEnded = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "info") == 0) {
        parsed.kind = CommandKind::kInfo;
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            parsed.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            *command = Command();
            return true;
        } else if (argument == "-f" || argument == "--force") {
            parsed.replace = true;
        } else if (argument == "-o" || argument == "-d" || argument == "--format") {
            if (i + 1 >= argc) return UsageError(error, argument + " needs a value");
            const std::string value = argv[++i];
            if (argument == "-o") {
                if (haveOutput) return UsageError(error, "-o is given twice");
                parsed.output = value;
                haveOutput = true;
            } else if (argument == "-d") {
                if (haveFolder) return UsageError(error, "-d is given twice");
                parsed.outputFolder = value;
                haveFolder = true;
            } else {
                parsed.batchFormat = FormatFromPath("." + value);
                if (parsed.batchFormat == PictureFormat::kUnknown) {
                    return UsageError(error, "unknown format \"" + value + "\" (png, pbm, bmp or cut)");
                }
                haveFormat = true;
            }
        } else {
            return UsageError(error, "unknown option " + argument);
        }
    }

    if (parsed.kind == CommandKind::kInfo) {
        if (haveOutput || haveFolder || haveFormat || parsed.replace) {
            return UsageError(error, "info takes file names only");
        }
        if (parsed.inputs.empty()) return UsageError(error, "info needs at least one file");
    } else if (haveOutput && haveFolder) {
        return UsageError(error, "-o and -d cannot be used together");
    } else if (haveOutput) {
        if (parsed.inputs.size() != 1) return UsageError(error, "-o converts exactly one input; use -d for many");
        if (haveFormat) return UsageError(error, "--format is for -d; with -o the extension names the format");
        if (FormatFromPath(parsed.output) == PictureFormat::kUnknown) {
            return UsageError(error, "cannot tell the format of " + parsed.output + " (use .png, .pbm, .bmp or .cut)");
        }
        parsed.kind = CommandKind::kConvert;
    } else if (haveFolder) {
        if (parsed.inputs.empty()) return UsageError(error, "-d needs at least one input file");
        parsed.kind = CommandKind::kBatch;
    } else if (parsed.inputs.empty()) {
        return UsageError(error, "nothing to do");
    } else {
        return UsageError(error, "give -o OUT for one file, -d OUTDIR for many, or the info command");
    }
    *command = parsed;
    return true;
}
