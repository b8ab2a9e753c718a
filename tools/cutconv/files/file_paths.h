// The paths the converter is given: their pieces, and what is there.
#ifndef TOOLS_CUTCONV_FILES_FILE_PATHS_H
#define TOOLS_CUTCONV_FILES_FILE_PATHS_H

#include <string>

#include "tools/cutconv/convert_fault.h"

// The name after the path's last '/': the whole path when it has none.
std::string FileNameOf(const std::string& path);

// The folder part of a path: "." when it has none.
std::string FolderOf(const std::string& path);

// `name` in `folder`: "folder/name" (and "./name" for an empty folder).
std::string PathIn(const std::string& folder, const std::string& name);

// The name without its last extension ("a.b.cut" -> "a.b"); a name that
// starts with its only dot (".cut") keeps it.
std::string WithoutExtension(const std::string& name);

// The extension of the path's file name without the dot, as written ("CUT"
// for "a/x.CUT"); empty when it has none.
std::string ExtensionOf(const std::string& path);

// True when something (a file, a folder, a dangling link) has this name.
bool PathExists(const std::string& path);

// True when the path names a folder (or a link to one).
bool IsFolder(const std::string& path);

// mkdir -p: the folder and every missing folder above it. kCannotWrite when
// one cannot be made.
ConvertResult MakeFolders(const std::string& folder);

#endif
