// Outputs are written whole or not at all, never over an existing file unless
// asked to, never over the input, and never leave a temporary file behind:
// with a nameless file and with a named temporary one alike.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cutconv/cutconv_test_support.h"
#include "tools/cutconv/files/output_file.h"
#include "tools/cutconv/files/temporary_files.h"

namespace {

// Drives PendingOutput through its order of calls, Open, Write, Publish, in a real scratch folder,
// then checks the returned fault, the bytes under the target name and the names left in the
// folder, where a forgotten temporary file would show. Tests that loop over kKinds hold both ways
// of making the output to the same results; the signal test uses named files only. kOld and kNew
// differ in length too, so a truncated write of kNew equals neither.
const std::vector<uint8_t> kOld = {'o', 'l', 'd'};
const std::vector<uint8_t> kNew = {'n', 'e', 'w', '!'};

struct Kind {
    const char* what;
    bool allowNameless;
};
const Kind kKinds[] = {{"nameless file", true}, {"named temporary file", false}};

// Stops at the first step that fails and returns its result, so a fault can come from any of the
// three. The PendingOutput dies on return, so callers list the folder after its destructor has
// run.
ConvertResult WriteAndPublish(const std::string& path, bool replace, bool allowNameless,
                              const FileIdentity& input = FileIdentity()) {
    PendingOutput output;
    ConvertResult result = output.Open(path, replace, allowNameless);
    if (Succeeded(result)) result = output.Write(kNew.data(), kNew.size());
    if (Succeeded(result)) result = output.Publish(input);
    return result;
}

// Device and inode identify the file itself, whatever path leads to it. EXPECT is used because
// gtest's ASSERT macros cannot stand in a function that returns a value.
FileIdentity IdentityOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return {true, status.st_dev, status.st_ino};
}

mode_t ModeOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    // The mask drops the file type bits, so the result compares directly with a mode given to
    // chmod.
    return status.st_mode & 07777;
}

TEST(OutputFile, WritesTheBytesAndLeavesNoTemporaryFile) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ScratchFolder folder;
        ASSERT_EQ(WriteAndPublish(folder / "out.png", false, kind.allowNameless).fault, ConvertFault::kNone);
        EXPECT_EQ(ReadBytes(folder / "out.png"), kNew);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.png"});
    }
}

TEST(OutputFile, KeepsAnExistingFileUnlessToldToReplaceIt) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ScratchFolder folder;
        WriteBytes(folder / "out.png", kOld);
        const ConvertResult refused = WriteAndPublish(folder / "out.png", false, kind.allowNameless);
        EXPECT_EQ(refused.fault, ConvertFault::kOutputExists);
        EXPECT_NE(refused.detail.find("--force"), std::string::npos);
        EXPECT_EQ(ReadBytes(folder / "out.png"), kOld);

        ASSERT_EQ(WriteAndPublish(folder / "out.png", true, kind.allowNameless).fault, ConvertFault::kNone);
        EXPECT_EQ(ReadBytes(folder / "out.png"), kNew);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.png"});
    }
}

// The name is taken after the output was opened and before it is published.
TEST(OutputFile, ANameThatAppearsBeforeTheLinkIsNotOverwritten) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ScratchFolder folder;
        PendingOutput output;
        ASSERT_EQ(output.Open(folder / "out.png", false, kind.allowNameless).fault, ConvertFault::kNone);
        ASSERT_EQ(output.Write(kNew.data(), kNew.size()).fault, ConvertFault::kNone);
        WriteBytes(folder / "out.png", kOld);
        // Open found the name free, so Publish itself has to notice the new file. The output is
        // still alive when the folder is listed below, so a failed Publish must have removed its
        // temporary file without waiting for the destructor.
        EXPECT_EQ(output.Publish(FileIdentity()).fault, ConvertFault::kOutputExists);
        EXPECT_EQ(ReadBytes(folder / "out.png"), kOld);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.png"});
    }
}

TEST(OutputFile, AReplacedFileKeepsItsPermissions) {
    for (const Kind& kind : kKinds) {
        // None of these is 0644, the usual mode of a new file under umask 022, so an output left
        // with that mode would fail. The trace prints modes in decimal: 0640 shows as 416.
        for (mode_t mode : {0600, 0640, 0755}) {
            SCOPED_TRACE(std::string(kind.what) + ", mode " + std::to_string(mode));
            ScratchFolder folder;
            WriteBytes(folder / "out.png", kOld);
            ASSERT_EQ(chmod((folder / "out.png").c_str(), mode), 0);
            ASSERT_EQ(WriteAndPublish(folder / "out.png", true, kind.allowNameless).fault, ConvertFault::kNone);
            EXPECT_EQ(ModeOf(folder / "out.png"), mode);
        }
    }
}

TEST(OutputFile, NeverReplacesTheInputItself) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ScratchFolder folder;
        WriteBytes(folder / "picture", kOld);
        // Replacing is allowed here, so it is the identity handed to Publish that has to protect
        // the file.
        const ConvertResult result =
            WriteAndPublish(folder / "picture", true, kind.allowNameless, IdentityOf(folder / "picture"));
        EXPECT_EQ(result.fault, ConvertFault::kSameFile);
        EXPECT_EQ(ReadBytes(folder / "picture"), kOld);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"picture"});
    }
}

// The longest name a folder takes: no temporary name may be longer.
TEST(OutputFile, TakesANameOf255Bytes) {
    const std::string name = std::string(251, 'n') + ".png";
    for (const Kind& kind : kKinds) {
        for (bool replace : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (replace ? ", replacing" : ""));
            ScratchFolder folder;
            if (replace) WriteBytes(folder / name, kOld);
            ASSERT_EQ(WriteAndPublish(folder / name, replace, kind.allowNameless).fault, ConvertFault::kNone);
            EXPECT_EQ(ReadBytes(folder / name), kNew);
            EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
        }
    }
}

TEST(OutputFile, AMissingFolderFailsAndLeavesNothing) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        ScratchFolder folder;
        const ConvertResult result = WriteAndPublish(folder / "missing/out.png", false, kind.allowNameless);
        EXPECT_EQ(result.fault, ConvertFault::kCannotWrite);
        EXPECT_NE(result.detail.find("No such file or directory"), std::string::npos) << result.detail;
        EXPECT_TRUE(folder.Names().empty());
    }
}

// A signal while named temporary files are written: the handler removes
// them and exits with 128 + the signal's number.
TEST(OutputFile, AnInterruptRemovesTheTemporaryFilesInFlight) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ScratchFolder folder;
        const pid_t child = fork();
        if (child == 0) {
            // Handling must start before the files are opened. The child's own code leaves through
            // _exit, which runs no destructors, so the removal is up to the handler. 90 means the
            // setup failed, 91 that a target name showed before Publish, 92 that the signal did
            // not end the process.
            StartInterruptHandling();
            PendingOutput first, second;
            if (!Succeeded(first.Open(folder / "a.png", false, false)) ||
                !Succeeded(second.Open(folder / "b.png", false, false)) ||
                !Succeeded(first.Write(kNew.data(), kNew.size())))
                _exit(90);
            if (access((folder / "a.png").c_str(), F_OK) == 0) _exit(91);
            kill(getpid(), signal);
            sleep(10);
            _exit(92);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Dying of the signal itself would make WIFEXITED false; the handler has to exit normally.
        // SIGINT is 2, so 130 is expected, SIGTERM gives 143 and SIGHUP 129.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_TRUE(folder.Names().empty()) << folder.Names()[0];
    }
}

}  // namespace
