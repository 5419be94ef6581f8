// Files and folders for native tests, over POSIX and std::filesystem.
#include "tests/support/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

// Backs the native file helpers with direct system and C library calls, keeping no state between
// them. A TempFolder owns one folder: mkdtemp finds an unused name by overwriting the X's of the
// pattern in place, and the destructor removes the tree. Construction aborts on failure, so a test
// never runs with an empty path.
TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lm_focus_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary folder from %s\n", pattern.c_str());
        std::abort();
    }
    path_ = pattern + "/";
}

TempFolder::~TempFolder() {
    // With an error_code, remove_all reports a failure here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::FILE* OpenTemporaryFile() { return std::tmpfile(); }

std::string ProgramFolder() {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return "./";
    // readlink adds no terminator, so the returned length bounds the name.
    const std::string program(path, static_cast<size_t>(length));
    return FolderOf(program);
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression: the file is closed after a short write too, and a
    // failed final flush counts as failure.
    return std::fclose(file) == 0 && written;
}

Bytes ReadBytes(const std::string& path, bool* exists) {
    Bytes bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    struct stat status;
    // fopen can succeed on a folder in read mode, so fstat rules folders out.
    const bool isFile = file != nullptr && fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode);
    if (exists != nullptr) *exists = isFile;
    if (isFile) {
        uint8_t buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
    }
    if (file != nullptr) std::fclose(file);
    return bytes;
}

bool MakeReadOnly(const std::string& path) { return chmod(path.c_str(), 0444) == 0; }

bool StillReadOnly(const std::string& path) {
    struct stat status;
    // The mask drops the file type bits; the rest must be exactly 0444, so 0644 fails.
    return stat(path.c_str(), &status) == 0 && (status.st_mode & 07777) == 0444;
}

bool PathExists(const std::string& path) {
    struct stat status;
    // lstat examines a link itself, so a dangling one counts.
    return lstat(path.c_str(), &status) == 0;
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
    return names;
}
