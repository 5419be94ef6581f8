// Native stand-in for the short-handle file routines, over POSIX files.
// Same shape and results as kernel32's: -1 for a failed open or create,
// (uint32_t)-1 for a failed read or write. POSIX has no share modes, so the
// read open's "deny write" has no counterpart here. A folder cannot be
// opened as a file, as with kernel32.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/short_file.h"

ShortFile OpenShortFileForRead(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return kShortFileError;
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        return kShortFileError;
    }
    return fd;
}

ShortFile CreateShortFile(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return fd < 0 ? kShortFileError : fd;
}

uint32_t ReadShortFile(ShortFile file, void* buffer, uint32_t count) {
    const ssize_t done = read(file, buffer, count);
    return done < 0 ? kShortIoError : static_cast<uint32_t>(done);
}

uint32_t WriteShortFile(ShortFile file, const void* buffer, uint32_t count) {
    const ssize_t done = write(file, buffer, count);
    return done < 0 ? kShortIoError : static_cast<uint32_t>(done);
}

void CloseShortFile(ShortFile file) { close(file); }
