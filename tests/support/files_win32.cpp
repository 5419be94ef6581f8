// Files and folders for Windows tests. Paths are UTF-8, converted for the
// wide system calls, so names outside ASCII work as on any Windows. The
// temporary folders' paths are ASCII (the system's temporary folder), so
// the same bytes also serve as a host's ANSI settingsDir.
#include "tests/support/files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Carries out the file helpers through wide system calls, with Wide and Utf8 converting at the
// boundary. TempFolder and OpenTemporaryFile build names from the process id and a running
// counter, and let the system's refusal of an existing name move them on to the next. Removal
// works from the leaves up: read-only attributes are cleared first because DeleteFileW refuses
// such files, an entry it cannot delete is treated as a folder and entered, and the emptied folder
// goes last, named without its trailing backslash.
void RemoveTree(const std::string& folder) {  // folder ends in a backslash
    for (const std::string& name : Listing(folder)) {
        const std::wstring entry = Wide(folder + name);
        SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(entry.c_str())) RemoveTree(folder + name + "\\");
    }
    RemoveDirectoryW(Wide(folder.substr(0, folder.size() - 1)).c_str());
}

}  // namespace

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH];
    if (GetTempPathW(MAX_PATH, base) == 0) std::abort();
    // Static, so numbering continues across objects: a second TempFolder starts at the next number
    // instead of colliding with the first.
    static unsigned made = 0;
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::string folder = JoinPath(Utf8(base), "lm_focus_" + std::to_string(GetCurrentProcessId()) +
                                                            "_" + std::to_string(made++));
        // Creation fails when the name is already there, perhaps left by an earlier process with
        // the same id, so success means the folder is new and empty.
        if (CreateDirectoryW(Wide(folder).c_str(), nullptr)) {
            path_ = folder + "\\";
            return;
        }
    }
    std::fprintf(stderr, "cannot make a temporary folder in %s\n", Utf8(base).c_str());
    std::abort();
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::FILE* OpenTemporaryFile() {
    wchar_t base[MAX_PATH];
    if (GetTempPathW(MAX_PATH, base) == 0) return nullptr;
    static unsigned made = 0;
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = JoinPath(Utf8(base), "lm_focus_file_" + std::to_string(GetCurrentProcessId()) +
                                                          "_" + std::to_string(made++));
        // CREATE_NEW: never someone else's file; the system removes it when
        // the last handle goes, whether or not the test ends normally.
        HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        // A name already taken, like any other failure, uses up one attempt and moves on to the
        // next number.
        if (handle == INVALID_HANDLE_VALUE) continue;
        // From here the descriptor owns the handle, and after _fdopen the stream owns the
        // descriptor. Each failure path therefore closes just the outermost owner reached so far;
        // closing the handle as well would close it twice.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            return nullptr;
        }
        std::FILE* file = _fdopen(fd, "w+b");
        if (file == nullptr) _close(fd);
        return file;
    }
    return nullptr;
}

std::string ProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::string program = Utf8(std::wstring(path, length));
    return FolderOf(program);
}

bool MakeFolder(const std::string& path) { return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0; }

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Stays 0 for an empty file, where WriteFile is skipped, so the final comparison 0 == 0 still
    // reports success.
    DWORD written = 0;
    const BOOL ok = bytes.empty() ||
                    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

Bytes ReadBytes(const std::string& path, bool* exists) {
    Bytes bytes;
    // Sharing read and write lets the file be read while another handle has it open for writing,
    // provided that handle shares reading.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, which is not passed, so a
    // folder is reported as not existing, as in the native version.
    if (exists != nullptr) *exists = file != INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) return bytes;
    uint8_t buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so both the result and the count are
    // checked.
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    CloseHandle(file);
    return bytes;
}

bool MakeReadOnly(const std::string& path) {
    // The old attributes are read first so that adding the read-only one keeps the others, such as
    // hidden or archive.
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(Wide(path).c_str(), attributes | FILE_ATTRIBUTE_READONLY) != 0;
}

bool StillReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(JoinPath(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled in the first entry, so the body runs before the first
    // FindNextFileW.
    do {
        const std::string name = Utf8(found.cFileName);
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::wstring Wide(const std::string& utf8) {
    // The first call only measures, the second converts. The length is passed explicitly, so no
    // terminator is counted: six bytes holding two three-byte characters give 2 units. An empty
    // string measures 0 and gives an empty result.
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), units);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    // Measures, then converts, like Wide; a surrogate pair, 2 units, becomes 4 bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), bytes, nullptr,
                        nullptr);
    return utf8;
}
