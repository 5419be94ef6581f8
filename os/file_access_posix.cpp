// The tools' file access natively: POSIX calls on UTF-8 names as they are.
//
// The output is written where Linux allows into an unnamed file (O_TMPFILE)
// in the target's folder, which has no name until it is complete, so a run
// ended by any signal, SIGKILL included, leaves nothing. Committing links it
// into place: straight to the target's name when never replacing (the link
// fails on an existing name), else to a hidden ".NAME.XXXXXX.tmp" name that
// is at once renamed over the target. Where the file system refuses unnamed
// files, the output is written under that hidden name from the start.
//
// While a named temporary file exists, SIGINT, SIGTERM and SIGHUP remove it
// before the process ends as the signal asks; SIGKILL cannot be caught and
// leaves only the named temporary file, never a partial target.
#include "os/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <string>
#include <vector>

#include "os/paths.h"

namespace {

// The temporary file to remove on a signal, as a fixed buffer: the handler
// may only make async-signal-safe calls.
char g_pendingTemp[PATH_MAX + 1];
volatile sig_atomic_t g_hasPendingTemp = 0;

void RemovePendingTemp(int signal) {
    if (g_hasPendingTemp) unlink(g_pendingTemp);
    struct sigaction restore = {};
    restore.sa_handler = SIG_DFL;
    sigaction(signal, &restore, nullptr);
    raise(signal);
}

void GuardTemp(const std::string& path) {
    if (path.size() > PATH_MAX) return;
    g_hasPendingTemp = 0;
    std::memcpy(g_pendingTemp, path.c_str(), path.size() + 1);
    g_hasPendingTemp = 1;
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action = {};
        action.sa_handler = RemovePendingTemp;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

void UnguardTemp() { g_hasPendingTemp = 0; }

}  // namespace

Message ErrnoMessage(int code) { return Msg("os-error", {SystemErrno("system", code)}); }

void ClearStreamError() { errno = 0; }

Message StreamError(int errnoCode) { return errnoCode != 0 ? ErrnoMessage(errnoCode) : Msg("os-cut-short"); }

bool IsReadOnly(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    if ((info.st_mode & 0222) == 0) return true;
    // The effective user's right, as the system would judge a write.
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

bool CreateFolder(const std::string& path, Message& error) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    const int code = errno;
    struct stat info;
    if (code == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    error = ErrnoMessage(code);
    return false;
}

OpenResult OpenForReading(const std::string& path, std::FILE*& file, FileIdentity& identity,
                          Message& error) {
    file = nullptr;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        error = ErrnoMessage(code);
        return code == ENOENT || code == ENOTDIR ? OpenResult::Missing : OpenResult::Unreadable;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = ErrnoMessage(errno);
        close(fd);
        return OpenResult::Unreadable;
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        error = Msg("os-is-folder");
        return OpenResult::Folder;
    }
    file = fdopen(fd, "rb");
    if (file == nullptr) {
        error = ErrnoMessage(errno);
        close(fd);
        return OpenResult::Unreadable;
    }
    identity = FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return OpenResult::Ok;
}

PathKind InspectPath(const std::string& path, FileIdentity& identity) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return PathKind::Missing;
    if (S_ISDIR(info.st_mode)) return PathKind::Folder;
    identity = FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return PathKind::File;
}

std::string WriteTarget(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;  // a dangling link: replaced as a name
    std::string target = resolved;
    std::free(resolved);
    return target;
}

namespace {

// A new unnamed file in the folder of `target`, or -1 with errno. EISDIR,
// EOPNOTSUPP or EINVAL (an old kernel or a file system without it) and a
// missing /proc (which linking it into place needs) ask for a named one.
int OpenUnnamed(const std::string& target) {
#ifdef O_TMPFILE
    if (access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const std::string folder = FolderOf(target).empty() ? "." : FolderOf(target);
    return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)target;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool UnnamedRefused(int code) { return code == EISDIR || code == EOPNOTSUPP || code == EINVAL; }

std::string HiddenPattern(const std::string& target) {
    return FolderOf(target) + "." + NameOf(target) + ".XXXXXX.tmp";
}

}  // namespace

bool CreateTempFile(const std::string& target, TempFile& temp, Message& error, bool allowUnnamed) {
    temp = TempFile{};
    const int unnamed = allowUnnamed ? OpenUnnamed(target) : -1;
    if (unnamed >= 0) {
        temp.file = fdopen(unnamed, "wb");
        if (temp.file == nullptr) {
            error = ErrnoMessage(errno);
            close(unnamed);
            return false;
        }
        return true;
    }
    if (allowUnnamed && !UnnamedRefused(errno)) {
        error = ErrnoMessage(errno);
        return false;
    }
    std::string pattern = HiddenPattern(target);
    const int fd = mkstemps(&pattern[0], 4);
    if (fd < 0) {
        error = ErrnoMessage(errno);
        return false;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    temp.file = fdopen(fd, "wb");
    if (temp.file == nullptr) {
        error = ErrnoMessage(errno);
        close(fd);
        unlink(pattern.c_str());
        return false;
    }
    temp.path = pattern;
    GuardTemp(temp.path);
    return true;
}

namespace {

// What a newly created file gets under the umask.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the temporary file `mode` and flushes it to the disk; on failure
// `error` is set. The file stays open: an unnamed one is linked through its
// descriptor.
bool FlushTemp(TempFile& temp, mode_t mode, Message& error) {
    const int fd = fileno(temp.file);
    ClearStreamError();
    const bool ok = std::fflush(temp.file) == 0 && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (!ok) error = StreamError(errno);
    return ok;
}

// Closes the temporary file; on failure `error` is set.
bool CloseTemp(TempFile& temp, Message& error) {
    ClearStreamError();
    const bool ok = std::fclose(temp.file) == 0;
    if (!ok) error = StreamError(errno);
    temp.file = nullptr;
    return ok;
}

// Gives the unnamed temporary file the name `to`: 0, EEXIST when something
// is there, or another errno. Through /proc, which needs no privilege
// (AT_EMPTY_PATH on the descriptor itself needs CAP_DAC_READ_SEARCH).
int LinkUnnamed(const TempFile& temp, const std::string& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(temp.file));
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// A hidden name beside `target` as mkstemps would make it, six letters or
// digits drawn at random in place of the X's.
std::string RandomHiddenName(const std::string& target) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char draw[6] = {};
    if (getrandom(draw, sizeof draw, 0) != static_cast<ssize_t>(sizeof draw)) {
        const unsigned long long seed = static_cast<unsigned long long>(getpid()) * 2654435761u ^
                                        static_cast<unsigned long long>(clock());
        for (size_t i = 0; i < sizeof draw; ++i) draw[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
    std::string name = HiddenPattern(target);
    const size_t at = name.size() - 10;  // "XXXXXX.tmp"
    for (size_t i = 0; i < sizeof draw; ++i) name[at + i] = kLetters[draw[i] % (sizeof kLetters - 1)];
    return name;
}

// Links the unnamed temporary file to a fresh hidden name beside `target`
// (guarded as a named temporary file from then on): 0 or an errno. The link
// makes the name exclusively; a name in use is drawn again.
int NameUnnamed(TempFile& temp, const std::string& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = RandomHiddenName(target);
        const int code = LinkUnnamed(temp, name);
        if (code == EEXIST) continue;
        if (code != 0) return code;
        temp.path = name;
        GuardTemp(temp.path);
        return 0;
    }
    return EEXIST;
}

// Renames `from` to `to` unless something is at `to`: 0, EEXIST, or another
// errno. renameat2 does it in one step; a file system without it (EINVAL)
// gets a hard link, which fails on an existing name just the same, and the
// temporary name is then removed.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

}  // namespace

CommitResult CommitNeverReplacing(TempFile& temp, const std::string& target, Message& error) {
    if (!FlushTemp(temp, NewFileMode(), error)) {
        DiscardTempFile(temp);
        return CommitResult::Failed;
    }
    // An unnamed file is linked to the target's name, which fails on an
    // existing one; a named one is renamed without replacing.
    const bool unnamed = temp.path.empty();
    int code = unnamed ? LinkUnnamed(temp, target) : 0;
    if (code == 0 && !CloseTemp(temp, error)) {
        if (unnamed) unlink(target.c_str());
        DiscardTempFile(temp);
        return CommitResult::Failed;
    }
    if (!unnamed && code == 0) code = RenameNoReplace(temp.path, target);
    if (code != 0) {
        error = ErrnoMessage(code);
        DiscardTempFile(temp);
        return code == EEXIST ? CommitResult::Exists : CommitResult::Failed;
    }
    UnguardTemp();
    temp = TempFile{};
    return CommitResult::Ok;
}

CommitResult CommitReplacing(TempFile& temp, const std::string& target, Message& error) {
    // The file was made 0600; give it the target's mode, or what a new file
    // gets under the umask.
    struct stat existing;
    const mode_t mode = stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : NewFileMode();
    bool ok = FlushTemp(temp, mode, error);
    // An unnamed file gets its hidden name only now, just before the rename.
    if (ok && temp.path.empty()) {
        const int code = NameUnnamed(temp, target);
        ok = code == 0;
        if (!ok) error = ErrnoMessage(code);
    }
    ok = ok && CloseTemp(temp, error);
    if (!ok) {
        DiscardTempFile(temp);
        return CommitResult::Failed;
    }
    // rename() replaces the name whatever the old file's mode: a file made
    // read-only while the image was written is looked at here, last.
    if (IsReadOnly(target)) {
        error = Msg("output-read-only");
        DiscardTempFile(temp);
        return CommitResult::ReadOnly;
    }
    if (rename(temp.path.c_str(), target.c_str()) != 0) {
        error = ErrnoMessage(errno);
        DiscardTempFile(temp);
        return CommitResult::Failed;
    }
    UnguardTemp();
    temp = TempFile{};
    return CommitResult::Ok;
}

WriteBack PrepareWriteBack(const TempFile& temp) {
    WriteBack writeBack;
    if (temp.file != nullptr) writeBack.descriptor = fileno(temp.file);
    return writeBack;
}

void StartWriteBack(WriteBack& writeBack) {
    if (writeBack.descriptor < 0) return;
    // fstat reads the size the writes have reached without the file
    // position's lock, which a write holds for as long as it runs.
    struct stat info;
    if (fstat(writeBack.descriptor, &info) != 0 || info.st_size < 0) return;
    static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    // Whole pages only: the last one is still being filled.
    const uint64_t end = static_cast<uint64_t>(info.st_size) / page * page;
    if (end < writeBack.started + kWriteBackStep) return;
    // Never the WAIT flags: waiting would take the file's write error for
    // itself, and the commit's fsync must be the one to see it.
    if (sync_file_range(writeBack.descriptor, static_cast<off64_t>(writeBack.started),
                        static_cast<off64_t>(end - writeBack.started), SYNC_FILE_RANGE_WRITE) != 0) {
        writeBack.descriptor = -1;
        return;
    }
    writeBack.started = end;
}

void DiscardTempFile(TempFile& temp) {
    if (temp.file != nullptr) std::fclose(temp.file);
    if (!temp.path.empty()) unlink(temp.path.c_str());
    UnguardTemp();
    temp = TempFile{};
}

bool ListFiles(const std::string& folder, std::vector<std::string>& names, Message& error) {
    names.clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        error = ErrnoMessage(errno);
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info;
        if (name == "." || name == "..") continue;
        if (stat(JoinPath(folder, name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}
