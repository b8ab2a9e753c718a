// Writing an output file whole or not at all.
//
// The bytes go to a file without a name (O_TMPFILE) in the target's folder,
// which is linked into place once it is whole, so a reader never sees half
// a file and an interrupted or failed write leaves nothing behind. Where the
// file system has no such files, a temporary ".cutconv-XXXXXX" in the same
// folder takes its place, readable by its owner only until it is published
// with its final mode, and is renamed. Without `replace` an existing file
// is never touched: the link fails when the name is taken, however late it
// appeared. With `replace` only a regular file is replaced, never a link, a
// device, a named pipe or a folder, and the new file takes the replaced
// one's permission bits, and its owner and group where the process may set
// them. Neither ever replaces the input itself.
#ifndef TOOLS_CUTCONV_FILES_OUTPUT_FILE_H
#define TOOLS_CUTCONV_FILES_OUTPUT_FILE_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/files/file_identity.h"

class PendingOutput {
public:
    PendingOutput() = default;
    ~PendingOutput() { Discard(); }
    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&& other) noexcept;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Opens the file that will become `path`; `allowNameless` false always
    // uses a temporary name. kCannotWrite when the folder takes no file.
    ConvertResult Open(const std::string& path, bool replace, bool allowNameless = true);
    // kCannotWrite naming the output (not the temporary file) on a full disk.
    ConvertResult Write(const uint8_t* bytes, size_t size);
    // Makes the bytes durable (fdatasync).
    ConvertResult Sync();
    // Puts the file in place under its name: kOutputExists, kNotRegularFile,
    // kSameFile (the name now belongs to `input`), kDuplicateOutput (to
    // replace, the name is one of the files in `placed`, which may be null)
    // or kCannotWrite. Closes it either way.
    ConvertResult Publish(const FileIdentity& input, const PlacedFiles* placed = nullptr);
    // Removes whatever was written; nothing is left under any name.
    void Discard();

    const std::string& path() const { return path_; }
    int descriptor() const { return descriptor_; }
    bool replaces() const { return replace_; }
    // The file written, which keeps its identity under the name it is put under.
    FileIdentity identity() const { return identity_; }
    // The file system the file is on, and whether it keeps files in memory
    // only (tmpfs), where nothing waits to be written to a disk.
    dev_t device() const { return device_; }
    bool inMemory() const { return inMemory_; }
    bool nameless() const { return temporary_.empty(); }

private:
    ConvertResult Failure(const std::string& what, int error);
    // Checks what has the name now (`exists` says whether anything does) and
    // gives the new file its final mode: to replace a file, that file's mode,
    // owner and group; a named temporary for a new name, the umask's mode.
    ConvertResult TakeOverReplaced(bool* exists, const PlacedFiles* placed);
    // Why a name the link found taken is refused: the input's, not a regular file, or there already.
    ConvertResult NameTakenFault(const FileIdentity& input);

    std::string path_;
    std::string temporary_;  // empty for a nameless file
    int descriptor_ = -1;
    bool replace_ = false;
    dev_t device_ = 0;
    FileIdentity identity_;
    bool inMemory_ = false;
};

// The mode a new file gets: 0666 less the umask, read once. Call it before
// starting threads: where /proc does not show the umask, reading it means
// setting it for a moment, and a file or folder made meanwhile would get 0666
// or 0777.
mode_t NewFileMode();

// Makes the names in `folder` durable (fsync of the folder).
ConvertResult SyncFolder(const std::string& folder);

// The fault for an output that is there already.
ConvertResult OutputExistsFault(const std::string& path);

// Whether what has the name `path` now may be written over: nothing, or a
// regular file with `replace`; else kOutputExists or kNotRegularFile.
ConvertResult CheckOutputName(const std::string& path, bool replace);
// The same for what lstat said of it.
ConvertResult CheckReplaceable(const std::string& path, const struct stat& status, bool replace);

#endif
