// Temporary directories on Windows, in the ANSI code page as the host's
// settingsDir would be.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/settings/temp_dir.h"

std::string MakeTempDir() {
    char base[MAX_PATH];
    if (GetTempPathA(MAX_PATH, base) == 0) std::abort();
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::string dir = std::string(base) + "lm_settings_" +
                                std::to_string(GetCurrentProcessId()) + "_" +
                                std::to_string(GetTickCount() + attempt);
        if (CreateDirectoryA(dir.c_str(), nullptr)) return dir + "\\";
    }
    std::abort();
}

namespace {
void RemoveTree(const std::string& dir) {  // dir ends in a backslash
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((dir + "*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(dir + name + "\\");
            } else {
                DeleteFileA((dir + name).c_str());
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(dir.c_str());
}
}  // namespace

void RemoveTempDir(const std::string& dir) { RemoveTree(dir); }

void MakeFolder(const std::string& path) {
    if (!CreateDirectoryA(path.c_str(), nullptr)) std::abort();
}

char PathSeparator() { return '\\'; }
