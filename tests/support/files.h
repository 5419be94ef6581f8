// Files and folders as the tests use them, one implementation per platform
// (files_posix.cpp, files_win32.cpp). Paths are UTF-8 on both (Windows: the
// wide system calls underneath). A TempFolder's path is ASCII, so it also
// serves, byte for byte, as the ANSI settingsDir a host passes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "os/paths.h"  // JoinPath, PathSeparator: the system's own

using Bytes = std::vector<uint8_t>;

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it (read-only files too) when the object goes. Its path
// always ends in the platform's separator, as a host's settingsDir does.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The folder of the running test program, ending in a separator.
std::string ProgramFolder();

// Creates one folder (its parent must exist); false when it cannot.
bool MakeFolder(const std::string& path);

// Writes the whole file, replacing any old one; false when it cannot.
bool WriteBytes(const std::string& path, const Bytes& bytes);

// The file's bytes; empty, with *exists false, when it cannot be opened.
Bytes ReadBytes(const std::string& path, bool* exists = nullptr);

// A new, empty file open for reading and writing ("w+b"), removed when it
// is closed; nullptr when none can be made. Made in the system's temporary
// folder under a name of this process, so that test programs running side
// by side never meet (the C library's tmpfile() on Windows picks names that
// other processes can take first).
std::FILE* OpenTemporaryFile();

// Makes the file read-only as a user would: natively no write permission
// for anyone (chmod 444), on Windows the read-only attribute (attrib +r).
// StillReadOnly: whether it is so.
bool MakeReadOnly(const std::string& path);
bool StillReadOnly(const std::string& path);

// Whether anything (a file, a folder, a link) stands at the path.
bool PathExists(const std::string& path);

// The names in a folder, files and folders, without "." and "..".
std::set<std::string> Listing(const std::string& folder);

#if defined(_WIN32)
// UTF-8 to UTF-16 and back, for the wide system calls.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
#endif
