// What the user asked for, from argv; a usage error says what is wrong.
#ifndef TOOLS_CUTCONV_PROGRAM_COMMAND_LINE_H
#define TOOLS_CUTCONV_PROGRAM_COMMAND_LINE_H

#include <string>
#include <vector>

#include "tools/cutconv/program/conversion.h"

enum class CommandKind {
    kHelp,     // --help
    kVersion,  // --version
    kInfo,     // info FILE...
    kConvert,  // IN -o OUT
    kBatch,    // -d OUTDIR FILE...
};

struct Command {
    CommandKind kind = CommandKind::kHelp;
    std::vector<std::string> inputs;
    std::string output;        // kConvert; "-" is standard output
    std::string outputFolder;  // kBatch
    bool recursive = false;    // kBatch: -r, folders stand for the pictures below them
    unsigned threads = 0;      // kBatch: -j N; 0 is one per core
    ConvertOptions options;    // format: --format, else -o's extension, else png
};

// False with `error` set for a usage error.
bool ParseCommandLine(int argc, const char* const* argv, Command* command, std::string* error);

// The text --help prints.
std::string HelpText();

#endif
