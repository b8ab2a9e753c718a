/*
 * Runs cutconv in child processes and makes and reads the files its tests work on. A run is a fork
 * and an execv: RunCutconv waits for the end and returns the exit code and both outputs, while
 * BackgroundCutconv keeps the pid, and the terminal if it made one, so that a test can signal,
 * feed or watch the program. PNGs go through libpng in memory, pictures through packed rows that
 * compare byte by byte. Helpers report failures to googletest themselves and then return, so the
 * calling test goes on.
 */
#include "tests/cutconv/cutconv_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <png.h>
#include <pty.h>
#include <signal.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "cut/cut_format.h"
#include "tests/support/temp_folder.h"

ScratchFolder::ScratchFolder() {
    std::string pattern = TestScratchRoot() + "/cutconv-test-XXXXXX";
    // mkdtemp writes the unique name over the X's in pattern, so path_ is taken only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch folder in " << TestScratchRoot();
    path_ = pattern;
}

namespace {
// A result other than 0 stops nftw and becomes its own result, which the destructor reports.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

ScratchFolder::~ScratchFolder() {
    // FTW_DEPTH visits a folder after its contents, when remove can delete it; FTW_PHYS removes a
    // symbolic link itself instead of following it.
    if (nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0) ADD_FAILURE() << "cannot remove " << path_;
}

std::vector<std::string> ScratchFolder::Names(const std::string& subfolder) const {
    std::vector<std::string> names;
    DIR* folder = opendir(subfolder.empty() ? path_.c_str() : (path_ + "/" + subfolder).c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // Other names with a leading dot stay in the list, so a test can notice temporary files
        // left behind.
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    // readdir promises no order; sorted names can be compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The folder's existence at the end decides, so one that was already there counts as success.
bool MakeFoldersForTest(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return std::filesystem::is_directory(path);
}

std::string FolderOfForTest(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The outputs go to files, not pipes, so the program cannot block on a full pipe while this waits
// for it. An exit code of 125, 126 or 127 can come from the child's own setup; -1 means it did not
// start or was ended by a signal.
ProgramRun RunCutconv(const std::vector<std::string>& arguments, const RunSetting& setting) {
    ScratchFolder capture;
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";
    std::vector<char*> argv;
    std::string program = setting.program;
    argv.push_back(&program[0]);
    // execv takes pointers to mutable characters; argv points into these strings, so they must
    // neither move nor change before the fork.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        // Opened before the rights and limits are reduced: mkdtemp makes the capture folder with
        // mode 0700, which another user could not enter.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string inPath = setting.standardInput.empty() ? "/dev/null" : setting.standardInput;
        const int in = open(inPath.c_str(), O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(127);
        for (const std::string& variable : setting.environment) putenv(const_cast<char*>(variable.c_str()));
        umask(static_cast<mode_t>(setting.umask));
        // The order matters: once setuid has given up root, setgroups and setgid would be refused.
        // A test that is not root keeps its own user.
        if (setting.unprivileged && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        if (setting.fileSizeLimit >= 0) {
            // Soft and hard limit are equal, so a program without privileges cannot raise its
            // limit again.
            const struct rlimit limit = {static_cast<rlim_t>(setting.fileSizeLimit),
                                         static_cast<rlim_t>(setting.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setting.openFileLimit >= 0) {
            const struct rlimit limit = {static_cast<rlim_t>(setting.openFileLimit),
                                         static_cast<rlim_t>(setting.openFileLimit)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
        }
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the destructors, so the child does not delete
        // the capture folder that the parent still reads.
        _exit(127);
    }
    ProgramRun run = {-1, "", ""};
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot run " << program;
        return run;
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    const std::vector<uint8_t> out = ReadBytes(outPath);
    const std::vector<uint8_t> err = ReadBytes(errPath);
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

// Clears the unused low bits in the last byte of each row, so that pictures differing only there
// compare equal. Width 300 uses 300 % 8 = 4 bits of that byte: 0xFF << 4, cut to a byte, is the
// mask 0xF0. Width 400 fills its bytes and returns unchanged.
TestPicture WithoutPadBits(TestPicture picture) {
    const size_t rowBytes = cutload::core::CutRowBytes(picture.width);
    const uint32_t usedBits = picture.width % 8;
    if (usedBits == 0) return picture;
    const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - usedBits));
    for (uint32_t r = 0; r < picture.height; ++r) picture.rows[r * rowBytes + rowBytes - 1] &= mask;
    return picture;
}

BitPicture PictureOf(const TestPicture& picture) {
    BitPicture bits;
    bits.Reset(picture.width, picture.height);
    // The rows in TestPicture must be packed with this same row size, or the copies below would
    // start at the wrong bytes.
    const size_t rowBytes = bits.rowBytes();
    for (uint32_t r = 0; r < picture.height; ++r)
        std::copy_n(picture.rows.data() + r * rowBytes, rowBytes, bits.Row(r));
    return bits;
}

std::vector<uint8_t> RowsOf(const BitPicture& picture) {
    std::vector<uint8_t> rows;
    for (uint32_t r = 0; r < picture.height(); ++r)
        rows.insert(rows.end(), picture.Row(r), picture.Row(r) + picture.rowBytes());
    return rows;
}

namespace {

struct MemoryReader {
    const std::vector<uint8_t>* data;
    size_t position;
};

void ReadFromTestMemory(png_structp png, png_bytep out, png_size_t length) {
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // position never passes the end, so the subtraction cannot wrap. png_error does not return: it
    // jumps to the setjmp in ReadPngInto, and nothing is copied.
    if (length > reader->data->size() - reader->position) png_error(png, "short");
    std::copy_n(reader->data->data() + reader->position, length, out);
    reader->position += length;
}

void AppendToTestVector(png_structp png, png_bytep data, png_size_t length) {
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Both helpers run libpng with setjmp; on an error they report a test failure.
bool ReadPngInto(png_structp png, png_infop info, MemoryReader* reader, PngContent* content) {
    // A libpng error comes back here by longjmp, which skips destructors, so objects that own
    // memory belong in the callers. content may be partly filled by then.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, ReadFromTestMemory);
    png_read_info(png, info);
    content->width = png_get_image_width(png, info);
    content->height = png_get_image_height(png, info);
    content->bitDepth = png_get_bit_depth(png, info);
    content->colourType = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int paletteSize = 0;
    if (png_get_PLTE(png, info, &palette, &paletteSize) != 0) {
        for (int i = 0; i < paletteSize; ++i)
            content->palette.push_back(static_cast<uint32_t>(palette[i].red) << 16 | palette[i].green << 8 |
                                       palette[i].blue);
    }
    // No transformation is set, so the rows keep the file's packed samples: at 1 bit and one
    // channel, width 300 takes 38 bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    content->rows.assign(rowBytes * content->height, 0);
    for (uint32_t r = 0; r < content->height; ++r) png_read_row(png, content->rows.data() + r * rowBytes, nullptr);
    // Reads on to the end of the file, so an error after the last row also fails the read.
    png_read_end(png, nullptr);
    return true;
}

bool WritePngFrom(png_structp png, png_infop info, const PngToWrite& image, png_color* palette,
                  std::vector<uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, AppendToTestVector, nullptr);
    // The header comes first because libpng checks the palette against its colour type and bit
    // depth.
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colourType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (image.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, static_cast<int>(image.palette.size()));
    if (!image.paletteAlpha.empty()) {
        png_set_tRNS(png, info, const_cast<png_bytep>(image.paletteAlpha.data()),
                     static_cast<int>(image.paletteAlpha.size()), nullptr);
    }
    // Negative means no transparent grey; 0 is a valid grey level.
    if (image.greyTransparent >= 0) {
        png_color_16 transparent = {};
        transparent.gray = static_cast<png_uint_16>(image.greyTransparent);
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    png_write_info(png, info);
    // 7 passes for Adam7, otherwise 1. Every pass is given all full rows, and libpng picks out the
    // pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    // Derived from the data, so the height must not be 0 and the rows must all have the same size.
    const size_t rowBytes = image.rows.size() / image.height;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t r = 0; r < image.height; ++r) png_write_row(png, image.rows.data() + r * rowBytes);
    png_write_end(png, info);
    return true;
}

}  // namespace

PngContent ReadPngForTest(const std::vector<uint8_t>& png) {
    PngContent content;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    MemoryReader memory = {&png, 0};
    if (!ReadPngInto(reader, info, &memory, &content)) ADD_FAILURE() << "libpng cannot read the PNG";
    png_destroy_read_struct(&reader, &info, nullptr);
    return content;
}

std::vector<uint8_t> WritePngForTest(const PngToWrite& image) {
    std::vector<uint8_t> out;
    std::vector<png_color> palette;
    // Takes 0xRRGGBB apart; the casts keep the low byte, so 0xFF8000 gives 0xFF, 0x80 and 0x00.
    for (uint32_t colour : image.palette)
        palette.push_back({static_cast<png_byte>(colour >> 16), static_cast<png_byte>(colour >> 8),
                           static_cast<png_byte>(colour)});
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    if (!WritePngFrom(writer, info, image, palette.data(), &out)) ADD_FAILURE() << "libpng cannot write the PNG";
    png_destroy_write_struct(&writer, &info);
    return out;
}

BackgroundCutconv::BackgroundCutconv(const std::vector<std::string>& arguments, unsigned short columns) {
    std::vector<std::string> copies = arguments;
    copies.insert(copies.begin(), CUTCONV_PATH);
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    if (columns > 0) {
        struct winsize size = {24, columns, 0, 0};
        // The child gets the new terminal as its standard input, output and errors; the parent
        // reads the other end through terminal_.
        pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
    } else {
        pid_ = fork();
    }
    if (pid_ == 0) {
        if (columns == 0) {
            const int nothing = open("/dev/null", O_RDWR);
            dup2(nothing, STDIN_FILENO);
            dup2(nothing, STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid_ < 0) ADD_FAILURE() << "cannot start cutconv";
}

BackgroundCutconv::~BackgroundCutconv() {
    // After a failed fork pid_ is -1, and kill would then signal every process it may reach. A pid
    // already waited for may belong to another process.
    if (!waited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        Wait();
    }
    if (terminal_ >= 0) close(terminal_);
}

// Blocks until the program has ended: on Linux, read then fails because nobody holds the
// terminal's other end. Calling it before Wait also keeps the program from stalling on a full
// terminal.
std::string BackgroundCutconv::ReadTerminal() {
    std::string shown;
    char buffer[4096];
    ssize_t count;
    while ((count = read(terminal_, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<size_t>(count));
    return shown;
}

// Gives -1 for a program ended by a signal and -2 when waitpid fails; a program that catches the
// signal and exits gives its own code.
int BackgroundCutconv::Wait() {
    int status = 0;
    waited_ = true;
    if (waitpid(pid_, &status, 0) != pid_) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

BackgroundCutconv::BackgroundCutconv(const std::vector<std::string>& arguments, int input, int output, int errors) {
    std::vector<std::string> copies = arguments;
    copies.insert(copies.begin(), CUTCONV_PATH);
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Copied in turn, so output must not be descriptor 0, nor errors 0 or 1, or an earlier
        // copy would replace it.
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        // Otherwise the program would inherit the test's other pipe ends, and a reader might never
        // see the end of its data.
        closefrom(3);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid_ < 0) ADD_FAILURE() << "cannot start cutconv";
}

bool BackgroundCutconv::EndsWithin(double seconds, int* exitCode) {
    // Looks about every 10 ms: 0.5 seconds gives 50 rounds. On a timeout exitCode stays untouched
    // and the program runs on.
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            // The child is reaped now, so the destructor must not kill or wait for it.
            waited_ = true;
            *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        poll(nullptr, 0, 10);
    }
    return false;
}

std::vector<std::string> RecorderEnvironment(const std::string& record, std::vector<std::string> more) {
    // Options already set are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0".
    const char* asan = std::getenv("ASAN_OPTIONS");
    more.push_back("LD_PRELOAD=" CUTCONV_RECORDER_PATH);
    // The sanitizers' runtime wants to come first; the recorder only passes calls on.
    more.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                   "verify_asan_link_order=0");
    more.push_back("CUTCONV_RECORD=" + record);
    return more;
}

std::vector<std::string> RecordedCalls(const std::string& record) {
    std::ifstream file(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

void FeedPipe(const std::string& path, const std::vector<uint8_t>& bytes) {
    // On a named pipe this waits until the program opens it for reading; the close below then
    // gives the program the end of its input.
    const int pipe = open(path.c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0) << path;
    ASSERT_EQ(write(pipe, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(pipe);
}
