// Splitting and joining paths; which characters separate, in paths_posix.cpp
// and paths_win32.cpp.
#include "os/paths.h"

namespace {

// Where the last separator stands, or npos.
size_t LastSeparator(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (IsPathSeparator(path[i - 1])) return i - 1;
    }
    return std::string::npos;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const size_t last = LastSeparator(path);
    return last == std::string::npos ? "" : path.substr(0, last + 1);
}

std::string NameOf(const std::string& path) {
    const size_t last = LastSeparator(path);
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return IsPathSeparator(folder.back()) ? folder + name : folder + PathSeparator() + name;
}
