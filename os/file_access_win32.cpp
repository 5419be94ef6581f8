// The tools' file access on Windows: UTF-8 names turned into UTF-16 for the
// wide API, so any file name works whatever the ANSI code page. Files are
// opened sharing read, write and delete, so a run never locks others out.
#include "os/file_access.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "os/paths.h"
#include "os/temp_files_win32.h"
#include "os/text.h"

namespace {

FileIdentity IdentityOfHandle(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A C stream over a kernel handle; the stream owns the handle afterwards.
std::FILE* StreamOf(HANDLE handle, bool forWriting) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                   forWriting ? _O_WRONLY | _O_BINARY : _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, forWriting ? "wb" : "rb");
    if (file == nullptr) _close(fd);
    return file;
}

// How many random names CreateTempFile tries before it gives up.
constexpr unsigned kTempNameTries = 100;

// Six characters of base 36 that differ from call to call.
std::string RandomPart(unsigned attempt) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    uint64_t seed = static_cast<uint64_t>(counter.QuadPart) ^
                    (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
                    (static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ull);
    const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    for (int i = 0; i < 6; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        text += digits[(seed >> 33) % 36];
    }
    return text;
}

}  // namespace

Message ErrnoMessage(int code) { return Msg("os-error", {SystemErrno("system", code)}); }

// The C runtime keeps the Win32 error of a failed system call in
// _doserrno beside the errno it made of it.
void ClearStreamError() {
    errno = 0;
    _doserrno = 0;
}

Message StreamError(int errnoCode) {
    const unsigned long system = _doserrno;
    if (system != 0) return Win32Message(system);
    return errnoCode != 0 ? ErrnoMessage(errnoCode) : Msg("os-cut-short");
}

bool IsReadOnly(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return true;
    // What the file's security lets this user do: opened for writing, and
    // closed again at once, sharing everything so as to disturb no one.
    HANDLE handle = CreateFileW(wide.c_str(), FILE_WRITE_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

bool CreateFolder(const std::string& path, Message& error) {
    const std::wstring wide = WideFromUtf8(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
    }
    error = Win32Message(code);
    return false;
}

OpenResult OpenForReading(const std::string& path, std::FILE*& file, FileIdentity& identity,
                          Message& error) {
    file = nullptr;
    const std::wstring wide = WideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = Msg("os-is-folder");
        return OpenResult::Folder;
    }
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = Win32Message(code);
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? OpenResult::Missing
                                                                            : OpenResult::Unreadable;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(handle, &info)) {
        error = Win32Message(GetLastError());
        CloseHandle(handle);
        return OpenResult::Unreadable;
    }
    file = StreamOf(handle, false);
    if (file == nullptr) {
        error = Msg("os-crt-unopened");
        return OpenResult::Unreadable;
    }
    identity = IdentityOfHandle(info);
    return OpenResult::Ok;
}

PathKind InspectPath(const std::string& path, FileIdentity& identity) {
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Folder;
    HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return PathKind::Missing;
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!ok) return PathKind::Missing;
    identity = IdentityOfHandle(info);
    return PathKind::File;
}

// Symbolic links are rare on Windows and need privileges to make; the name
// is replaced as it is.
std::string WriteTarget(const std::string& path) { return path; }

bool CreateTempFile(const std::string& target, TempFile& temp, Message& error, bool /*allowUnnamed*/) {
    temp = TempFile{};
    const std::string stem = FolderOf(target) + "." + NameOf(target) + ".";
    for (unsigned attempt = 0; attempt < kTempNameTries; ++attempt) {
        const std::string path = stem + RandomPart(attempt) + ".tmp";
        // Sharing deletion lets a crash remove the file while it is open
        // (os/crash_exit.h).
        HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            error = Win32Message(code);
            return false;
        }
        temp.file = StreamOf(handle, true);
        if (temp.file == nullptr) {
            DeleteFileW(WideFromUtf8(path).c_str());
            error = Msg("os-crt-unopened");
            return false;
        }
        temp.path = path;
        TrackTempFile(WideFromUtf8(path));
        return true;
    }
    error = Msg("os-no-temporary-name", {{"tries", std::to_string(kTempNameTries)}});
    return false;
}

namespace {

// The temporary file is gone (renamed or removed): no longer tracked.
void Forget(TempFile& temp) {
    if (!temp.path.empty()) UntrackTempFile(WideFromUtf8(temp.path));
    temp = TempFile{};
}

// Flushes the temporary file to the disk and closes it; on failure `error`
// is set (the file is closed either way).
bool FinishTemp(TempFile& temp, Message& error) {
    ClearStreamError();
    bool ok = std::fflush(temp.file) == 0;
    if (!ok) error = StreamError(errno);
    if (ok && !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(temp.file))))) {
        ok = false;
        error = Win32Message(GetLastError());
    }
    ClearStreamError();
    if (std::fclose(temp.file) != 0 && ok) {
        ok = false;
        error = StreamError(errno);
    }
    temp.file = nullptr;
    return ok;
}

}  // namespace

CommitResult CommitNeverReplacing(TempFile& temp, const std::string& target, Message& error) {
    if (!FinishTemp(temp, error)) {
        DiscardTempFile(temp);
        return CommitResult::Failed;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails on any file there.
    if (!MoveFileExW(WideFromUtf8(temp.path).c_str(), WideFromUtf8(target).c_str(),
                     MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        error = Win32Message(code);
        DiscardTempFile(temp);
        return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? CommitResult::Exists
                                                                         : CommitResult::Failed;
    }
    Forget(temp);
    return CommitResult::Ok;
}

CommitResult CommitReplacing(TempFile& temp, const std::string& target, Message& error) {
    if (!FinishTemp(temp, error)) {
        DiscardTempFile(temp);
        return CommitResult::Failed;
    }
    // The move fails on a read-only target by itself (access denied); the
    // look before it gives that failure its real reason.
    if (IsReadOnly(target)) {
        error = Msg("output-read-only");
        DiscardTempFile(temp);
        return CommitResult::ReadOnly;
    }
    if (!MoveFileExW(WideFromUtf8(temp.path).c_str(), WideFromUtf8(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        const bool readOnly = code == ERROR_ACCESS_DENIED && IsReadOnly(target);
        error = readOnly ? Msg("output-read-only") : Win32Message(code);
        DiscardTempFile(temp);
        return readOnly ? CommitResult::ReadOnly : CommitResult::Failed;
    }
    Forget(temp);
    return CommitResult::Ok;
}

// Nothing starts the disk writing without waiting for it here (see
// file_access.h): the record says so, and the call does nothing.
WriteBack PrepareWriteBack(const TempFile& /*temp*/) { return WriteBack{}; }

void StartWriteBack(WriteBack& /*writeBack*/) {}

void DiscardTempFile(TempFile& temp) {
    if (temp.file != nullptr) std::fclose(temp.file);
    if (!temp.path.empty()) DeleteFileW(WideFromUtf8(temp.path).c_str());
    Forget(temp);
}

bool ListFiles(const std::string& folder, std::vector<std::string>& names, Message& error) {
    names.clear();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WideFromUtf8(JoinPath(folder, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return true;  // an empty drive root
        error = Win32Message(code);
        return false;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(Utf8FromWide(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return true;
}
