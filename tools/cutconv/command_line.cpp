/*
 * Turns the program's arguments into a Command in two stages. A loop collects inputs and options
 * and refuses bad values as it meets them; the checks after it look at the combination as a whole,
 * and settle the command kind and any default format. Everything is gathered in a local Command
 * that is copied out on success, so a usage error leaves the caller's Command untouched and puts
 * its text in error.
 */
#include "tools/cutconv/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Returns false in every case, so that a failing check can set the text and leave in one return
// statement.
bool UsageError(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// A whole decimal number from `low` to `high`.
bool ParseNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long* value) {
    // Nine digits give at most 999999999, which fits a 32-bit unsigned long, so strtoul cannot
    // overflow and errno needs no look. The digits-only test also refuses signs and spaces, which
    // strtoul would accept: "-1" would come back as a huge number.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::strtoul(text.c_str(), nullptr, 10);
    // *value is written even when it is out of range, so it counts only when the result is true.
    return *value >= low && *value <= high;
}

// The options that take a value, in both spellings: "-o OUT" and, for the
// long ones, "--format=png".
bool TakesValue(const std::string& option) {
    // The parser asks this both to refuse a value, as in --force=x, and to decide whether to
    // consume the next argument. An option with a value that is left out here would see an empty
    // value, and its real one would be parsed as an argument of its own.
    return option == "-o" || option == "-d" || option == "-j" || option == "--jobs" || option == "--format" ||
           option == "--threshold" || option == "--size";
}

}  // namespace

// A string literal, so the caller has nothing to free. Ranges and defaults are written out by hand
// and have to be kept in step with ParseCommandLine.
const char* HelpText() {
    return "cutconv: converts CUT pictures to PNG, PBM or BMP, and PNG, PBM, PGM or PPM back to CUT.\n"
           "\n"
           "Commands:\n"
           "  cutconv info FILE...                 size, record count and soundness of each CUT file;\n"
           "                                       where and why a damaged file goes wrong\n"
           "  cutconv [OPTIONS] IN -o OUT          converts one file; the format comes from --format or\n"
           "                                       OUT's extension: .png .pbm .bmp, or .cut from a PNG,\n"
           "                                       PBM, PGM or PPM; IN or OUT may be - (standard input\n"
           "                                       or output; then png unless --format says otherwise)\n"
           "  cutconv [OPTIONS] [-r] -d OUTDIR FILE...\n"
           "                                       converts many files into OUTDIR, which must exist,\n"
           "                                       as --format (png by default)\n"
           "  cutconv --help                       this text\n"
           "\n"
           "Options:\n"
           "  -o OUT           the output file (- for standard output)\n"
           "  -d OUTDIR        the output folder of a batch\n"
           "  -r, --recursive  with -d: a FILE that is a folder stands for every *.cut below it;\n"
           "                   its sub-folders are made again under OUTDIR\n"
           "  -j N, --jobs N   convert on N threads (default: the cores this process may run on)\n"
           "  --format FMT     the output format: png, pbm, bmp or cut\n"
           "  -f, --force      replace outputs that are there already (never done otherwise;\n"
           "                   the replaced file's permissions are kept; an input is never replaced)\n"
           "  --threshold N    grey and colour input: luminance below N (0-255) is black, the rest white\n"
           "  --dither         grey and colour input: ordered dither (8x8 Bayer) to black and white\n"
           "                   (without either, input must have at most two colours: the darker\n"
           "                   becomes black; a single colour is white from luminance 128 up)\n"
           "  --size N         scale down to fit N x N (thumbnails): PNG gets grey levels by area\n"
           "                   average, the other formats black and white\n"
           "  Long options also take their value after '=', e.g. --format=png.\n"
           "\n"
           "Transparent pixels count as white. Rows are counted from 0, the top row. Outputs\n"
           "are written whole or not at all, also when interrupted.\n"
           "Exit status: 0 when every file converted (or is well formed, for info),\n"
           "1 when some input failed, 2 for a usage error, 130 or 143 when interrupted.\n";
}

bool ParseCommandLine(int argc, const char* const* argv, Command* command, std::string* error) {
    Command parsed;
    // These flags record that an option was given, which its value cannot always show: -o with an
    // empty name would look the same as no -o.
    bool haveOutput = false;
    bool haveFolder = false;
    bool haveFormat = false;
    bool haveTone = false;
    bool haveJobs = false;
    bool optionsEnded = false;
    int first = 1;
    // The word is a command only in first place; anywhere later, "info" is taken as an input file
    // name.
    if (argc > 1 && std::strcmp(argv[1], "info") == 0) {
        parsed.kind = CommandKind::kInfo;
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        std::string argument = argv[i];
        // A lone "-" is one character long and so becomes an input, standing for standard input.
        // After "--" every argument is an input, even one that starts with a dash.
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            parsed.inputs.push_back(argument);
            continue;
        }
        std::string value;
        const size_t equals = argument.find('=');
        // Only long options are split, at the first '=': "--format=png" becomes "--format" and
        // "png". "-o=x" stays whole and ends as an unknown option.
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
            if (!TakesValue(argument)) return UsageError(error, argument + " takes no value");
        } else if (TakesValue(argument)) {
            if (i + 1 >= argc) return UsageError(error, argument + " needs a value");
            // The next argument is taken whatever it looks like. That lets "-o -" mean standard
            // output, and it also makes "-o -f" name a file called "-f".
            value = argv[++i];
        }
        unsigned long number = 0;
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            *command = Command();
            // Later arguments go unread and earlier ones are dropped, but a bad option before this
            // one has already failed.
            return true;
        } else if (argument == "-f" || argument == "--force") {
            parsed.options.replace = true;
        } else if (argument == "-r" || argument == "--recursive") {
            parsed.recursive = true;
        } else if (argument == "--dither") {
            // Both tone options share one flag, so giving the same one twice is refused as well.
            // In contrast, a repeated --size, --jobs or --format is accepted and the last one
            // counts.
            if (haveTone) return UsageError(error, "give --threshold or --dither, not both");
            parsed.options.tone.rule = ToneRule::kDither;
            haveTone = true;
        } else if (argument == "--threshold") {
            if (haveTone) return UsageError(error, "give --threshold or --dither, not both");
            if (!ParseNumber(value, 0, 255, &number)) return UsageError(error, "--threshold needs a number from 0 to 255");
            parsed.options.tone.rule = ToneRule::kThreshold;
            parsed.options.tone.threshold = static_cast<uint32_t>(number);
            haveTone = true;
        } else if (argument == "--size") {
            // The lowest size is 1 because a fitSize of 0 means no scaling.
            if (!ParseNumber(value, 1, 65535, &number)) return UsageError(error, "--size needs a number from 1 to 65535");
            parsed.options.fitSize = static_cast<uint32_t>(number);
        } else if (argument == "-j" || argument == "--jobs") {
            if (!ParseNumber(value, 1, 4096, &number)) return UsageError(error, argument + " needs a number from 1 to 4096");
            parsed.threads = static_cast<unsigned>(number);
            haveJobs = true;
        } else if (argument == "-o") {
            if (haveOutput) return UsageError(error, "-o is given twice");
            parsed.output = value;
            haveOutput = true;
        } else if (argument == "-d") {
            if (haveFolder) return UsageError(error, "-d is given twice");
            parsed.outputFolder = value;
            haveFolder = true;
        } else if (argument == "--format") {
            parsed.options.format = FormatFromName(value);
            // kUnknown also stands for "take it from the output's extension", so a misspelt name
            // has to be refused here rather than stored.
            if (parsed.options.format == PictureFormat::kUnknown) {
                return UsageError(error, "unknown format \"" + value + "\" (png, pbm, bmp or cut)");
            }
            haveFormat = true;
        } else {
            return UsageError(error, "unknown option " + argument);
        }
    }

    if (parsed.kind == CommandKind::kInfo) {
        // Replace, recursive and fitSize need no flag of their own: an accepted --size is at least
        // 1, so 0 shows that it was not given.
        if (haveOutput || haveFolder || haveFormat || haveTone || haveJobs || parsed.options.replace ||
            parsed.recursive || parsed.options.fitSize != 0) {
            return UsageError(error, "info takes file names only");
        }
        if (parsed.inputs.empty()) return UsageError(error, "info needs at least one file");
    } else if (haveOutput && haveFolder) {
        return UsageError(error, "-o and -d cannot be used together");
    } else if (haveOutput) {
        if (parsed.inputs.size() != 1) return UsageError(error, "-o converts exactly one input; use -d for many");
        if (parsed.recursive) return UsageError(error, "-r is for -d");
        // Standard output has no extension to read a format from, so one is fixed here.
        if (!haveFormat && parsed.output == "-") parsed.options.format = PictureFormat::kPng;
        // Caught before any input is opened, so a mistyped extension costs no decoding.
        if (!haveFormat && FormatFromPath(parsed.output) == PictureFormat::kUnknown && parsed.output != "-") {
            return UsageError(error, "cannot tell the format of " + parsed.output +
                                         " (use .png, .pbm, .bmp or .cut, or --format)");
        }
        parsed.kind = CommandKind::kConvert;
    } else if (haveFolder) {
        if (parsed.inputs.empty()) return UsageError(error, "-d needs at least one input file");
        for (const std::string& input : parsed.inputs) {
            // Batch outputs are named after their inputs, and standard input has no name to use.
            if (input == "-") return UsageError(error, "- (standard input) is for one conversion with -o");
        }
        // In a batch the format decides the extension of each output, so it cannot be read from
        // the output's name and must be known by now.
        if (!haveFormat) parsed.options.format = PictureFormat::kPng;
        parsed.kind = CommandKind::kBatch;
    } else if (parsed.inputs.empty()) {
        // Neither -o nor -d was given. Options alone, such as a single -f, also end here; inputs
        // without a destination get the fuller text below.
        return UsageError(error, "nothing to do");
    } else {
        return UsageError(error, "give -o OUT for one file, -d OUTDIR for many, or the info command");
    }
    *command = parsed;
    return true;
}
