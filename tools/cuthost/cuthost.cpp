// cuthost: opens pictures through an import-filter plug-in the way picture
// viewers do, prints every answer and saves each picture as a .bmp file.
//
//   cuthost [--memory] [--wide] [--out DIR] PLUGIN FILE...
//
// For each file it shows IsSupported the first 2 KB, then asks GetPictureInfo
// and GetPicture with file input at offset 0 (--memory: the whole file as
// memory input). --wide asks through the Unicode exports with the names as
// typed. Exit code: 0 when every file opened and was written, 1 when any was
// not, 2 for a wrong command line.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/cuthost/bmp_file.h"
#include "tools/cuthost/host_files.h"
#include "tools/cuthost/host_text.h"
#include "tools/cuthost/plugin_api.h"

namespace {

constexpr int kExitAllOpened = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: cuthost [--memory] [--wide] [--out DIR] PLUGIN FILE...\n"
    "  opens each FILE through the import-filter plug-in PLUGIN and writes DIR/NAME.bmp\n"
    "  --memory  pass each file as memory input instead of by name\n"
    "  --wide    use the Unicode exports (GetPluginInfoW, IsSupportedW, GetPictureInfoW, GetPictureW)\n"
    "  --out DIR folder for the .bmp files, made when missing (default: the current folder)\n";

struct Options {
    bool memoryInput = false;
    bool wide = false;
    std::wstring outDir = L".";
    std::wstring pluginPath;
    std::vector<std::wstring> files;
};

enum class ParseOutcome { kRun, kHelp, kUsageError };

ParseOutcome ParseOptions(int argc, wchar_t** argv, Options* options) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--") {
            ++i;
            break;
        }
        if (arg.size() < 2 || arg.compare(0, 2, L"--") != 0) break;
        if (arg == L"--memory") {
            options->memoryInput = true;
        } else if (arg == L"--wide") {
            options->wide = true;
        } else if (arg == L"--out" && i + 1 < argc) {
            options->outDir = argv[++i];
        } else if (arg == L"--help") {
            return ParseOutcome::kHelp;
        } else {
            std::fprintf(stderr, "cuthost: unknown or incomplete option %s\n", Utf8FromWide(arg).c_str());
            return ParseOutcome::kUsageError;
        }
    }
    if (argc - i < 2) return ParseOutcome::kUsageError;
    options->pluginPath = argv[i++];
    for (; i < argc; ++i) options->files.push_back(argv[i]);
    return ParseOutcome::kRun;
}

// "0 (success)": a result code with what it means.
std::string CodeText(int code) { return std::to_string(code) + " (" + ResultCodeMeaning(code) + ")"; }

void PrintPluginInfo(const Plugin& plugin) {
    const char* exportName = plugin.wide ? "GetPluginInfoW" : "GetPluginInfo";
    for (int index = 0; index < 4; ++index) {
        int count = 0;
        const std::string text = ReadPluginInfo(plugin, index, &count);
        std::printf("  %s %d: \"%s\" (%d)\n", exportName, index, text.c_str(), count);
    }
}

// How far one file got: the plug-in's answers and the host's own write are
// counted apart, so that a full disk is not taken for a plug-in's fault.
enum class Outcome { kNotOpened, kNotWritten, kWritten };

// The line for a file that cannot be read, for memory input or for the head.
void PrintReadFailure(unsigned long error, const std::wstring& name, bool whole) {
    if (error == ERROR_NOT_ENOUGH_MEMORY && whole) {
        std::printf("  not enough memory to hold the whole file for memory input (a %d-bit process)\n",
                    static_cast<int>(sizeof(void*) * 8));
        return;
    }
    std::printf("  cannot read the file: %s\n", SystemErrorText(error, name).c_str());
}

// Asks the plug-in about one file and writes its picture.
Outcome OpenPicture(const Plugin& plugin, const Options& options, const std::wstring& name) {
    std::printf("%s\n", Utf8FromWide(name).c_str());
    const char* suffix = plugin.wide ? "W" : "";

    PictureFile file;
    file.wideName = name;
    if (!plugin.wide && !AnsiFromWide(name, &file.ansiName)) {
        std::printf("  the name has no spelling in the ANSI code page: open it with --wide\n");
        return Outcome::kNotOpened;
    }

    unsigned long error = 0;
    std::vector<uint8_t> head;
    if (!ReadFileHead(name, &head, &error)) {
        PrintReadFailure(error, name, false);
        // By name the plug-in still gets asked: its own answers are what a host sees.
        if (options.memoryInput) return Outcome::kNotOpened;
    }
    std::vector<uint8_t> whole;
    if (options.memoryInput && !ReadWholeFile(name, &whole, &error)) {
        PrintReadFailure(error, name, true);
        return Outcome::kNotOpened;
    }
    const std::vector<uint8_t>* memory = options.memoryInput ? &whole : nullptr;
    const char* input = options.memoryInput ? "memory input" : "file input";

    const int supported = AskIsSupported(plugin, file, head.data());
    std::printf("  IsSupported%s: %d (%s)\n", suffix, supported,
                supported != 0 ? "the plug-in takes the file" : "the plug-in does not take the file");

    PictureInfo info = {};
    const int infoCode = AskPictureInfo(plugin, file, memory, &info);
    std::printf("  GetPictureInfo%s, %s: %s", suffix, input, CodeText(infoCode).c_str());
    if (infoCode == kResultSuccess)
        std::printf(": %u x %u, %d bpp", static_cast<unsigned>(info.width), static_cast<unsigned>(info.height),
                    static_cast<int>(info.bitsPerPixel));
    std::printf("\n");

    HLOCAL infoBlock = nullptr;
    HLOCAL bitsBlock = nullptr;
    const int pictureCode = AskPicture(plugin, file, memory, &infoBlock, &bitsBlock);
    std::printf("  GetPicture%s, %s: %s\n", suffix, input, CodeText(pictureCode).c_str());
    // On failure the plug-in keeps (and has freed) its blocks; only success hands them over.
    if (pictureCode != kResultSuccess) return Outcome::kNotOpened;

    const std::wstring bmpPath = BmpPathFor(options.outDir, name);
    DibSummary dib;
    std::string writeError;
    const bool written = WriteDibAsBmp(bmpPath, infoBlock, bitsBlock, &dib, &writeError);
    if (infoBlock != nullptr) LocalFree(infoBlock);
    if (bitsBlock != nullptr) LocalFree(bitsBlock);
    if (dib.infoBlockSize > 0)
        std::printf("  DIB: %d x %d, %u bpp, palette #%06X #%06X; info block %zu bytes, bits block %zu bytes\n",
                    static_cast<int>(dib.width), static_cast<int>(dib.height), dib.bitCount, dib.palette[0],
                    dib.palette[1], dib.infoBlockSize, dib.bitsBlockSize);
    if (!written) {
        std::printf("  not written: %s\n", writeError.c_str());
        return Outcome::kNotWritten;
    }
    std::printf("  wrote %s\n", Utf8FromWide(bmpPath).c_str());
    return Outcome::kWritten;
}

// Why a module does not load, in words a user can act on.
std::string LoadFailureText(unsigned long error, const std::wstring& path) {
    const int bits = ModuleBits(path);
    const int ours = static_cast<int>(sizeof(void*) * 8);
    if (bits != 0 && bits != ours) {
        return "this is a " + std::to_string(bits) + "-bit plug-in: use the " + std::to_string(bits) +
               "-bit cuthost";
    }
    return SystemErrorText(error, path);
}

}  // namespace

int main() {
    // Names and strings go out as UTF-8, unchanged byte for byte.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    Options options;
    const ParseOutcome outcome = argv != nullptr ? ParseOptions(argc, argv, &options) : ParseOutcome::kUsageError;
    if (argv != nullptr) LocalFree(argv);
    if (outcome == ParseOutcome::kHelp) {
        std::fputs(kUsage, stdout);
        return kExitAllOpened;
    }
    if (outcome == ParseOutcome::kUsageError) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    unsigned long folderError = 0;
    if (!MakeFolders(options.outDir, &folderError)) {
        std::fprintf(stderr, "cuthost: cannot make the folder %s: %s\n", Utf8FromWide(options.outDir).c_str(),
                     SystemErrorText(folderError, options.outDir).c_str());
        return kExitSomeFailed;
    }

    std::printf("plug-in %s\n", Utf8FromWide(options.pluginPath).c_str());
    const HMODULE module = LoadLibraryW(options.pluginPath.c_str());
    if (module == nullptr) {
        std::printf("  cannot load it: %s\n", LoadFailureText(GetLastError(), options.pluginPath).c_str());
        return kExitSomeFailed;
    }
    Plugin plugin;
    const char* missing = nullptr;
    if (!FindPluginExports(module, options.wide, &plugin, &missing)) {
        if (options.wide)
            std::printf("  it has no export %s: --wide needs GetPluginInfoW, IsSupportedW, GetPictureInfoW and "
                        "GetPictureW\n", missing);
        else
            std::printf("  it has no export %s: not an import-filter plug-in\n", missing);
        FreeLibrary(module);
        return kExitSomeFailed;
    }
    PrintPluginInfo(plugin);

    size_t opened = 0, written = 0;
    std::string notOpened, notWritten;
    for (const std::wstring& name : options.files) {
        const Outcome got = OpenPicture(plugin, options, name);
        std::string& list = got == Outcome::kNotOpened ? notOpened : notWritten;
        if (got != Outcome::kWritten) list += (list.empty() ? "" : ", ") + Utf8FromWide(name);
        if (got != Outcome::kNotOpened) ++opened;
        if (got == Outcome::kWritten) ++written;
    }
    const size_t files = options.files.size();
    std::printf("opened %zu of %zu, wrote %zu of %zu", opened, files, written, files);
    if (!notOpened.empty()) std::printf("; not opened: %s", notOpened.c_str());
    if (!notWritten.empty()) std::printf("; not written: %s", notWritten.c_str());
    std::printf("\n");
    std::fflush(stdout);
    FreeLibrary(module);
    return written == files ? kExitAllOpened : kExitSomeFailed;
}
