// Pieces of the file paths the converter is given.
#ifndef TOOLS_CUTCONV_FILE_NAMES_H
#define TOOLS_CUTCONV_FILE_NAMES_H

#include <string>

// The name after the path's last '/': the whole path when it has none.
inline std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

#endif
