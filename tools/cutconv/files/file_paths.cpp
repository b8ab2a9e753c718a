/*
 * Splits and joins paths as plain text, and asks the file system what a path names. Only '/'
 * separates folders, and nothing is normalised: "a/b/" has an empty file name and the folder
 * "a/b".
 */
#include "tools/cutconv/files/file_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string PathIn(const std::string& folder, const std::string& name) {
    if (folder.empty()) return "./" + name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Expects a bare file name: a dot in a folder part would be taken for the extension's.
std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string ExtensionOf(const std::string& path) {
    // Taking the name first keeps "a.b/c" from having an extension. Unlike in WithoutExtension a
    // leading dot counts, so ".cut" gives "cut".
    const std::string name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

bool PathExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

ConvertResult MakeFolders(const std::string& folder) {
    if (IsFolder(folder)) return ConvertResult();
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    // An error is ignored if the folder is there after all, for instance because another process
    // made it meanwhile.
    if (failure && !IsFolder(folder)) {
        return Fault(ConvertFault::kCannotWrite, "cannot make the folder " + folder + ": " + failure.message());
    }
    return ConvertResult();
}
