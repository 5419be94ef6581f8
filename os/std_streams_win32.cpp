// The standard streams on Windows: the C runtime's descriptors 0 and 1 in
// binary mode, duplicated; the handle's type for seekability; a temporary
// file deleted on close.
#include "os/std_streams.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "os/text.h"

namespace {

// A duplicate of descriptor `fd`, in binary mode, as a C stream of `mode`.
std::FILE* StreamOf(int fd, const char* mode, Message& error) {
    // In text mode the C runtime would turn line breaks into other bytes and treat Ctrl+Z as the
    // end of input, which corrupts binary data.
    _setmode(fd, _O_BINARY);
    // Closing the returned stream closes only this duplicate, so the process's own descriptor
    // stays open.
    const int copy = _dup(fd);
    if (copy < 0) {
        error = ErrnoMessage(errno);
        return nullptr;
    }
    _setmode(copy, _O_BINARY);
    std::FILE* file = _fdopen(copy, mode);
    if (file == nullptr) {
        error = ErrnoMessage(errno);
        // A failed _fdopen has not taken over the descriptor, so it has to be closed here.
        _close(copy);
    }
    return file;
}

}  // namespace

OpenResult OpenStandardInput(std::FILE*& file, FileIdentity& identity, Message& error) {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    // A process started without a console or redirection can have no input handle, and _fileno is
    // then negative; _setmode and _dup must not be given such a descriptor.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || _fileno(stdin) < 0) {
        error = Msg("os-no-standard-input");
        return OpenResult::Unreadable;
    }
    file = StreamOf(_fileno(stdin), "rb", error);
    if (file == nullptr) return OpenResult::Unreadable;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
        // Volume serial number and file index together name one file. The index comes in two
        // halves: high 1 and low 5 give 4294967301.
        identity = FileIdentity{info.dwVolumeSerialNumber,
                                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    } else {
        identity = FileIdentity{};  // a pipe or a console: no file it could be
    }
    return OpenResult::Ok;
}

// Asks the system for the handle's position, not the stream's. Call it before reading from the
// stream, since buffering moves the handle ahead of what was consumed.
bool ReadableFromStart(std::FILE* file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER zero = {}, position = {};
    // A move by zero only reports the position. A disk file that was already partly read through a
    // shared handle gives false.
    return SetFilePointerEx(handle, zero, &position, FILE_CURRENT) && position.QuadPart == 0;
}

bool CreateUnnamedTempFile(std::FILE*& file, Message& error) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t path[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"lmf", 0, path) == 0) {
        error = Msg("os-in-the-temporary-folder", {Nested("why", Win32Message(GetLastError()))});
        return false;
    }
    // GetTempFileNameW made the file; it is opened again to be deleted on
    // close, and nothing else may open it meanwhile.
    const HANDLE handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      TRUNCATE_EXISTING, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = Win32Message(GetLastError());
        // Without an open handle nothing deletes the file on close, so it is removed by name,
        // after GetLastError has been read because this call may change it.
        DeleteFileW(path);
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        // The handle still belongs to this function here, and closing it also deletes the file.
        CloseHandle(handle);
        error = Msg("os-crt-temporary-unopened");
        return false;
    }
    file = _fdopen(fd, "w+b");
    if (file == nullptr) {
        // The descriptor owns the handle by now, so _close releases both; a CloseHandle as well
        // would close it twice.
        _close(fd);
        error = Msg("os-crt-temporary-unopened");
        return false;
    }
    return true;
}

bool OpenStandardOutput(std::FILE*& file, Message& error) {
    file = StreamOf(_fileno(stdout), "wb", error);
    return file != nullptr;
}

namespace {
bool IsConsole(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    // GetConsoleMode fails for files, pipes and the NUL device, so redirected streams give false.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}
}  // namespace

bool OutReaderGone() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_PIPE) return false;
    DWORD available = 0;
    // Peeking with no buffer takes no data from the pipe. Failures other than a broken pipe do not
    // count as a departed reader.
    return !PeekNamedPipe(out, nullptr, 0, nullptr, &available, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
}

bool InIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool OutIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }
