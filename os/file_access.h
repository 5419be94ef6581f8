// The files a tool run touches, by UTF-8 name: the input opened for
// reading, its identity, and the output written through a temporary file
// beside it that replaces the output only when the run has succeeded.
//
// One implementation per platform: file_access_posix.cpp (open, fstat,
// mkstemps, rename, strerror) and file_access_win32.cpp (the wide
// CreateFileW family, GetFileInformationByHandle, MoveFileExW,
// FormatMessageW), so nothing else needs to know which it runs on.
//
// Every failure leaves `error` as a message (os/message.h) without a file
// name, the caller naming the file: the system's reason as its error number
// (ErrnoMessage, on Windows Win32Message in os/text.h: "No such file or
// directory", shown in the language the message is rendered in), or one of
// this layer's own (os-* ids of the catalogue, job/catalogue.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "os/message.h"

// Which file a name leads to, whatever spelling or link reached it: device
// and inode natively, volume serial and file index on Windows.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
};
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}

enum class OpenResult { Ok, Missing, Folder, Unreadable };

// Opens `path` for binary reading. Missing: nothing is there; Folder: it is
// a folder; Unreadable: anything else (no permission, ...), with `error`.
// On Ok, `identity` is the opened file's.
OpenResult OpenForReading(const std::string& path, std::FILE*& file, FileIdentity& identity,
                          Message& error);

// What `path` names now; for a file, `identity` is set. Missing also when
// it cannot be looked at.
enum class PathKind { Missing, File, Folder };
PathKind InspectPath(const std::string& path, FileIdentity& identity);

// The names (not paths) of the files directly in `folder`, sorted by
// name; folders and other things in it are left out, links followed. False
// with `error` when the folder cannot be read.
bool ListFiles(const std::string& folder, std::vector<std::string>& names, Message& error);

// The file that writing `path` should replace: the final target of a
// symbolic link (so the link itself stays a link), else `path` itself.
std::string WriteTarget(const std::string& path);

// A temporary file being written in the target's folder. On Linux it is
// unnamed (O_TMPFILE: nothing is left if the process dies) where the file
// system allows; otherwise, and on Windows, it is named ".NAME.XXXXXX.tmp"
// after the target NAME, created exclusively, so it never meets another file.
struct TempFile {
    std::FILE* file = nullptr;  // open for binary writing
    std::string path;           // UTF-8; empty while the file is unnamed
};

// Creates the temporary file for `target`; `allowUnnamed` false asks for a
// named one even where an unnamed one could be made (the tests of the named
// way). False with `error` when the folder does not exist or no file can be
// made there.
bool CreateTempFile(const std::string& target, TempFile& temp, Message& error, bool allowUnnamed = true);

// Whether the file at `path` must not be replaced: natively it has no write
// permission bit at all (chmod 444; so also for root, whom the system would
// let write it) or the caller may not write it; on Windows it has the
// read-only attribute or cannot be opened for writing (access denied). A
// missing file is not read-only.
bool IsReadOnly(const std::string& path);

enum class CommitResult { Ok, Exists, ReadOnly, Failed };

// Flushes the temporary file to the disk, closes it and renames it over
// `target`, replacing the file there if there is one, unless that file is
// read-only (IsReadOnly, looked at right before the rename, since a POSIX
// rename replaces a name whatever the file's mode; on Windows the move
// itself fails on one): then ReadOnly, with `error` output-read-only. A new
// file gets the permissions a newly created file would get; a replaced
// one's are kept. On failure the temporary file is removed and `target` is
// as it was.
CommitResult CommitReplacing(TempFile& temp, const std::string& target, Message& error);

// As CommitReplacing, but the target is never replaced: a file (or link) at
// `target` when the rename comes, even one that appeared since the run
// began, gives Exists and is left as it was. Natively renameat2 with
// RENAME_NOREPLACE, or, where the file system lacks it, link() and unlink;
// on Windows MoveFileExW without MOVEFILE_REPLACE_EXISTING. The new file
// gets the permissions a newly created file would get. On failure the
// temporary file is removed.
CommitResult CommitNeverReplacing(TempFile& temp, const std::string& target, Message& error);

// Closes (if open) and removes the temporary file; the target is untouched.
void DiscardTempFile(TempFile& temp);

// Creates the folder `path`, one level: its parent must exist. A folder
// that is there already, or appears between a caller's check and this
// call (another process making the same -o folder), is taken: true. False
// with `error` (the system's reason) when it cannot be made, or when what
// is there is not a folder.
bool CreateFolder(const std::string& path, Message& error);

// The C runtime's error `code` (an errno value) as a message: the system's
// text for it, in the language the message is rendered in.
Message ErrnoMessage(int code);

// Why a read or write through a C stream failed. ClearStreamError before
// it; after a failed fread, fwrite, fseek, fflush or fclose,
// StreamError(errno) gives the system's reason: natively its errno, on
// Windows the Win32 error the C runtime met (FormatMessage: "There is not
// enough space on the disk"), since its errno for one it does not know is
// EINVAL ("Invalid argument"); the errno when no system call failed;
// os-cut-short ("the operation was cut short") when nothing says why.
void ClearStreamError();
Message StreamError(int errnoCode);
// A head start for the flush at commit: while the temporary file is still
// being written, the disk can already write what is there, so the flush
// before the rename has little left to wait for. The commit's flush stays
// the one that makes the file safe and reports any write error.
struct WriteBack {
    int descriptor = -1;   // natively the file's descriptor; -1: nothing to do
    uint64_t started = 0;  // the disk has been asked to write bytes 0 .. started
};

// The bytes that make one early write-back worth its call.
constexpr uint64_t kWriteBackStep = 4u << 20;

// The write-back record of `temp`, taken on the thread that owns the file
// before any other thread writes to it. On Windows `descriptor` stays -1:
// the system has no call that starts writing a file's data without waiting
// for the device (FlushFileBuffers waits for it), and its cache manager
// writes dirty pages behind by itself.
WriteBack PrepareWriteBack(const TempFile& temp);

// Starts the disk writing the whole pages written to the file since the
// last call, once they come to kWriteBackStep or more: natively
// sync_file_range with SYNC_FILE_RANGE_WRITE, on the descriptor alone, so
// no stdio state is touched and another thread may go on writing the
// stream meanwhile. It does not wait for the writing, but the device's
// queue may keep it for tenths of a second on a busy disk: call it from a
// thread that holds nothing up. A file system that refuses it ends the
// attempts (`descriptor` -1); nothing else changes.
void StartWriteBack(WriteBack& writeBack);
