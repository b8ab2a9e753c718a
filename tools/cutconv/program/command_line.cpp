/*
 * Turns argv into a Command, with one table of options that drives the lookup, the number checks
 * and the help text. ParseCommandLine finds each option's row, fetches its value and has Apply
 * store it in a Parsed; once all arguments are read, Decide checks which options go together and
 * settles the kind of command and its default format. Parsed::given uses the same positions as the
 * table. The first error ends the parse and leaves the caller's Command as it was.
 */
#include "tools/cutconv/program/command_line.h"

#include <cstdlib>
#include <cstring>

namespace {

enum class Option { kHelp, kVersion, kOutput, kFolder, kRecursive, kJobs, kFormat, kForce, kThreshold, kDither, kSize };

// Every option, in the order --help lists them. `value` names the value an
// option takes (null: none); number options take a whole number from `low`
// to `high`; an option given `once` may not be repeated.
struct OptionRow {
    Option option;
    const char* shortName;  // "-o", or null
    const char* longName;   // "--format", or null
    const char* value;
    // A `high` of 0 marks an option whose value is not a number: ParseCommandLine then skips the
    // range check, so a number option needs a `high` above 0.
    unsigned long low, high;
    // When false for a number option such as -j, "-j 2 -j 4" is accepted and the last value, 4,
    // holds.
    bool once;
    const char* help;  // lines after the first indented by the help's column
};

// A row's position is its index in Parsed::given, and nothing relies on it matching the order of
// the enum. Each Option needs a row here, or Given would report it as absent.
const OptionRow kOptions[] = {
    {Option::kOutput, "-o", nullptr, "OUT", 0, 0, true, "the output file (- for standard output)"},
    {Option::kFolder, "-d", nullptr, "OUTDIR", 0, 0, true, "the output folder of a batch"},
    {Option::kRecursive, "-r", "--recursive", nullptr, 0, 0, false,
     "with -d: a FILE that is a folder stands for every *.cut below it (for\n"
     "--format cut: every PNG, BMP, PBM, PGM, PPM or PAM); its sub-folders\n"
     "are made again under OUTDIR"},
    {Option::kJobs, "-j", "--jobs", "N", 1, 4096, false, "convert on N threads (default: the cores this process may run on)"},
    {Option::kFormat, nullptr, "--format", "FMT", 0, 0, false, "the output format: png, pbm, bmp or cut"},
    {Option::kForce, "-f", "--force", nullptr, 0, 0, false,
     "replace outputs that are there already (never done otherwise; only\n"
     "regular files are replaced, keeping their permissions, owner and group;\n"
     "an input is never replaced), and write a picture to a terminal"},
    {Option::kThreshold, nullptr, "--threshold", "N", 0, 255, false,
     "grey and colour input: luminance below N (0-255) is black, the rest white"},
    {Option::kDither, nullptr, "--dither", nullptr, 0, 0, false,
     "grey and colour input: ordered dither (8x8 Bayer) to black and white\n"
     "(without either, input must have at most two colours: the darker\n"
     "becomes black; a single colour is white from luminance 128 up)"},
    {Option::kSize, nullptr, "--size", "N", 1, 65535, false,
     "scale down to fit N x N (thumbnails): PNG gets grey levels by area\n"
     "average, the other formats black and white"},
    {Option::kHelp, "-h", "--help", nullptr, 0, 0, false, "this text"},
    {Option::kVersion, nullptr, "--version", nullptr, 0, 0, false, "the version, and the PNG support built in"},
};

constexpr size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

// Names must match in full: "--form" does not stand for --format, and "-j4" is not split into -j
// and 4. Null names are tested first because a std::string cannot be compared with a null pointer.
// The result points into kOptions, which lets the caller work out the row's position.
const OptionRow* FindOption(const std::string& name) {
    for (const OptionRow& row : kOptions) {
        if ((row.shortName != nullptr && name == row.shortName) || (row.longName != nullptr && name == row.longName))
            return &row;
    }
    return nullptr;
}

// Always false, so that a caller can set the message and fail in one return statement.
bool UsageError(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// A whole decimal number from `low` to `high`.
bool ParseNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long* value) {
    // Digits only, since strtoul itself would accept leading spaces and a sign. Nine digits give
    // at most 999999999, which fits even a 32-bit unsigned long, so the conversion cannot
    // overflow. Leading zeros are allowed: "007" is 7.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::strtoul(text.c_str(), nullptr, 10);
    return *value >= low && *value <= high;
}

// What the options said, before the command is decided.
struct Parsed {
    Command command;
    bool given[kOptionCount] = {};
    bool help = false;
    bool version = false;
};

// Searches the table because an Option's value is not its position: kHelp is 0 in the enum but its
// row is the last but one.
bool Given(const Parsed& parsed, Option option) {
    for (size_t i = 0; i < kOptionCount; ++i) {
        if (kOptions[i].option == option) return parsed.given[i];
    }
    return false;
}

// Applies one option and its value (checked already for numbers).
bool Apply(const OptionRow& row, const std::string& value, unsigned long number, Parsed* parsed, std::string* error) {
    Command& command = parsed->command;
    switch (row.option) {
        case Option::kHelp: parsed->help = true; break;
        case Option::kVersion: parsed->version = true; break;
        case Option::kOutput: command.output = value; break;
        case Option::kFolder: command.outputFolder = value; break;
        case Option::kRecursive: command.recursive = true; break;
        case Option::kJobs: command.threads = static_cast<unsigned>(number); break;
        case Option::kForce: command.options.replace = true; break;
        case Option::kSize: command.options.fitSize = static_cast<uint32_t>(number); break;
        case Option::kFormat:
            // An unknown name has to stop here: later on, kUnknown means that the format comes
            // from the output's extension, so a mistyped --format would go unnoticed.
            command.options.format = FormatFromName(value);
            if (command.options.format == PictureFormat::kUnknown)
                return UsageError(error, "unknown format \"" + value + "\" (png, pbm, bmp or cut)");
            break;
        case Option::kThreshold:
        case Option::kDither:
            // The option at hand is marked as given only after Apply returns, so the first of the
            // two passes and a second one fails. That also refuses --threshold twice, although its
            // row does not say `once`.
            if (Given(*parsed, Option::kThreshold) || Given(*parsed, Option::kDither))
                return UsageError(error, "give --threshold or --dither, not both");
            command.options.tone.rule = row.option == Option::kDither ? ToneRule::kDither : ToneRule::kThreshold;
            if (row.option == Option::kThreshold) command.options.tone.threshold = static_cast<uint32_t>(number);
            break;
    }
    return true;
}

// Decides the command from the options and the file names.
bool Decide(Parsed* parsed, std::string* error) {
    Command& command = parsed->command;
    const bool haveOutput = Given(*parsed, Option::kOutput);
    const bool haveFolder = Given(*parsed, Option::kFolder);
    // ParseCommandLine sets this kind before it reads any options; otherwise the kind is still
    // open and is settled below.
    if (command.kind == CommandKind::kInfo) {
        for (size_t i = 0; i < kOptionCount; ++i) {
            if (parsed->given[i]) return UsageError(error, "info takes file names only");
        }
        if (command.inputs.empty()) return UsageError(error, "info needs at least one file");
        return true;
    }
    if (haveOutput && haveFolder) return UsageError(error, "-o and -d cannot be used together");
    if (haveOutput) {
        if (command.inputs.size() != 1) return UsageError(error, "-o converts exactly one input; use -d for many");
        if (command.recursive) return UsageError(error, "-r is for -d");
        const bool haveFormat = Given(*parsed, Option::kFormat);
        // Standard output has no extension to take a format from.
        if (!haveFormat && command.output == "-") command.options.format = PictureFormat::kPng;
        // With a known extension the format stays unset and the conversion derives it from the
        // name again. Testing it here makes a bad name a usage error before any input is read.
        if (!haveFormat && command.output != "-" && FormatFromPath(command.output) == PictureFormat::kUnknown) {
            return UsageError(error, "cannot tell the format of " + command.output +
                                         " (use .png, .pbm, .bmp or .cut, or --format)");
        }
        command.kind = CommandKind::kConvert;
        return true;
    }
    if (haveFolder) {
        if (command.inputs.empty()) return UsageError(error, "-d needs at least one input file");
        // A batch names its outputs after its inputs, and standard input has no name to use.
        for (const std::string& input : command.inputs) {
            if (input == "-") return UsageError(error, "- (standard input) is for one conversion with -o");
        }
        // An output folder says nothing about the format, and planning needs one to choose the
        // extensions and the files to search for.
        if (!Given(*parsed, Option::kFormat)) command.options.format = PictureFormat::kPng;
        command.kind = CommandKind::kBatch;
        return true;
    }
    if (command.inputs.empty()) return UsageError(error, "nothing to do");
    return UsageError(error, "give -o OUT for one file, -d OUTDIR for many, or the info command");
}

// "  -j N, --jobs N" for the help.
std::string OptionTitle(const OptionRow& row) {
    std::string title = "  ";
    const std::string value = row.value != nullptr ? std::string(" ") + row.value : "";
    if (row.shortName != nullptr) title += row.shortName + value;
    if (row.shortName != nullptr && row.longName != nullptr) title += ", ";
    if (row.longName != nullptr) title += row.longName + value;
    return title;
}

}  // namespace

std::string HelpText() {
    constexpr size_t kColumn = 19;
    std::string text =
        "cutconv: converts CUT pictures to PNG, PBM or BMP, and PNG, BMP, PBM, PGM, PPM or PAM back to CUT.\n"
        "\n"
        "Commands:\n"
        "  cutconv info FILE...                 size, record count and soundness of each CUT file;\n"
        "                                       where and why a damaged file goes wrong\n"
        "  cutconv [OPTIONS] IN -o OUT          converts one file; the format comes from --format or\n"
        "                                       OUT's extension: .png .pbm .bmp, or .cut from a PNG,\n"
        "                                       BMP, PBM, PGM, PPM or PAM; IN or OUT may be - (standard\n"
        "                                       input or output; then png unless --format says otherwise)\n"
        "  cutconv [OPTIONS] [-r] -d OUTDIR FILE...\n"
        "                                       converts many files into OUTDIR, which must exist,\n"
        "                                       as --format (png by default)\n"
        "  cutconv --help | --version\n"
        "\n"
        "Options:\n";
    for (const OptionRow& row : kOptions) {
        std::string title = OptionTitle(row);
        // A title of up to 17 characters is padded to the column, which leaves at least two
        // spaces: "  -o OUT" has 8 and gets 11. From 18 characters on, the help starts on the next
        // line, indented to the same column.
        title += title.size() + 1 < kColumn ? std::string(kColumn - title.size(), ' ') : "\n" + std::string(kColumn, ' ');
        text += title;
        for (const char* line = row.help; *line != '\0';) {
            const char* end = std::strchr(line, '\n');
            if (end == nullptr) end = line + std::strlen(line);
            text.append(line, end);
            text += '\n';
            // Leaves before `line` would be moved past the terminating null; only lines that
            // follow another are indented below.
            if (*end == '\0') break;
            line = end + 1;
            text += std::string(kColumn, ' ');
        }
    }
    return text +
           "  Long options also take their value after '=', e.g. --format=png.\n"
           "\n"
           "Transparent pixels count as white. Rows are counted from 0, the top row. Outputs\n"
           "are written whole or not at all, also when interrupted. CUT pictures are at most\n"
           "2048 pixels wide; from 1801 pixels on, a row that differs from the row above in\n"
           "too many bytes cannot be written (see the manual: man cutconv).\n"
           "Exit status: 0 when every file converted (or is well formed, for info),\n"
           "1 when some input failed, 2 for a usage error, 130 or 143 when interrupted.\n";
}

bool ParseCommandLine(int argc, const char* const* argv, Command* command, std::string* error) {
    Parsed parsed;
    int first = 1;
    // A command only as the first argument; anywhere else "info" is a file name, so a file of that
    // name can be given after "--".
    if (argc > 1 && std::strcmp(argv[1], "info") == 0) {
        parsed.command.kind = CommandKind::kInfo;
        first = 2;
    }
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        std::string argument = argv[i];
        // A lone "-" is too short to be an option and so counts as an input, as does an empty
        // argument.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            parsed.command.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool valueGiven = false;
        const size_t equals = argument.find('=');
        // Only long options are split, at the first '=': "--format=png" gives "--format" and
        // "png", while "-o=x" stays whole and is unknown. `valueGiven` tells "--format=", with an
        // empty value, from "--format", which takes the next argument.
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
            valueGiven = true;
        }
        const OptionRow* row = FindOption(argument);
        if (row == nullptr) return UsageError(error, "unknown option " + argument);
        if (row->value == nullptr && valueGiven) return UsageError(error, argument + " takes no value");
        if (row->value != nullptr && !valueGiven) {
            if (i + 1 >= argc) return UsageError(error, argument + " needs a value");
            // The next argument is taken as it is, even with a leading dash, which is what makes
            // "-o -" work.
            value = argv[++i];
        }
        const size_t index = static_cast<size_t>(row - kOptions);
        if (row->once && parsed.given[index]) return UsageError(error, argument + " is given twice");
        unsigned long number = 0;
        if (row->high != 0 && !ParseNumber(value, row->low, row->high, &number)) {
            return UsageError(error, argument + " needs a number from " + std::to_string(row->low) + " to " +
                                         std::to_string(row->high));
        }
        if (!Apply(*row, value, number, &parsed, error)) return false;
        parsed.given[index] = true;
    }
    // Comes before Decide, so that "info --help" or --help without any files is no error. The
    // fresh Command drops everything else that was parsed, and help wins over version. A faulty
    // option anywhere on the line has already failed by now.
    if (parsed.help || parsed.version) {
        *command = Command();
        command->kind = parsed.help ? CommandKind::kHelp : CommandKind::kVersion;
        return true;
    }
    if (!Decide(&parsed, error)) return false;
    *command = parsed.command;
    return true;
}
