// The standard streams natively: the descriptors 0 and 1 duplicated, lseek
// for seekability, O_TMPFILE for the unnamed temporary file.
#include "os/std_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// A new descriptor for `fd`, closed on exec, as a C stream of `mode`.
std::FILE* StreamOf(int fd, const char* mode, Message& error) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        error = ErrnoMessage(errno);
        return nullptr;
    }
    std::FILE* file = fdopen(copy, mode);
    if (file == nullptr) {
        error = ErrnoMessage(errno);
        close(copy);
    }
    return file;
}

std::string TempFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

}  // namespace

OpenResult OpenStandardInput(std::FILE*& file, FileIdentity& identity, Message& error) {
    struct stat info;
    if (fstat(0, &info) != 0) {
        error = ErrnoMessage(errno);
        return OpenResult::Unreadable;
    }
    if (S_ISDIR(info.st_mode)) {
        error = Msg("os-is-folder");
        return OpenResult::Folder;
    }
    file = StreamOf(0, "rb", error);
    if (file == nullptr) return OpenResult::Unreadable;
    identity = FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return OpenResult::Ok;
}

bool ReadableFromStart(std::FILE* file) {
    return lseek(fileno(file), 0, SEEK_CUR) == 0;
}

bool CreateUnnamedTempFile(std::FILE*& file, Message& error) {
    const std::string folder = TempFolder();
    int fd = -1;
#ifdef O_TMPFILE
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        // No O_TMPFILE here (an older kernel, a file system without it): a
        // named file, removed at once, so it has no name while it is used.
        std::string pattern = folder + "/.lmfocus-input.XXXXXX";
        fd = mkstemp(&pattern[0]);
        if (fd < 0) {
            error = Msg("os-in-temporary-folder", {Nested("why", ErrnoMessage(errno)), {"folder", folder}});
            return false;
        }
        unlink(pattern.c_str());
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    file = fdopen(fd, "w+b");
    if (file == nullptr) {
        error = ErrnoMessage(errno);
        close(fd);
        return false;
    }
    return true;
}

bool OpenStandardOutput(std::FILE*& file, Message& error) {
    signal(SIGPIPE, SIG_IGN);
    file = StreamOf(1, "wb", error);
    return file != nullptr;
}

bool OutReaderGone() {
    struct stat info;
    if (fstat(1, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
    pollfd out = {1, 0, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

bool InIsTerminal() { return isatty(0) == 1; }
bool OutIsTerminal() { return isatty(1) == 1; }
