// Temporary directories on POSIX systems.
#include <cstdlib>
#include <filesystem>

#include "tests/settings/temp_dir.h"

std::string MakeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lm_settings_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
}

void RemoveTempDir(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void MakeFolder(const std::string& path) {
    if (!std::filesystem::create_directory(path)) std::abort();
}

char PathSeparator() { return '/'; }
