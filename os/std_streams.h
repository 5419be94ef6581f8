// The standard streams as files of an image: standard input as INPUT "-",
// standard output as OUTPUT "-", and the unnamed temporary file a pipe is
// copied into so that it can be read again from its start. One
// implementation per platform: std_streams_posix.cpp, std_streams_win32.cpp
// (there both streams are put in binary mode, _setmode, so no byte is
// translated).
//
// Failures leave `error` as a message, as os/file_access.h's do.
#pragma once

#include <cstdio>
#include <string>

#include "os/file_access.h"

// Standard input, opened anew for binary reading (the process's own stream
// is left alone). `identity` is what it reads: a redirected file's, or the
// pipe's. Unreadable when there is none (closed).
OpenResult OpenStandardInput(std::FILE*& file, FileIdentity& identity, Message& error);

// Whether `file` can be read again from its start, as a decoder's restart
// needs: it is seekable (a file, not a pipe, a terminal or a socket: asked
// of the system, not guessed from a name) and now at its start.
bool ReadableFromStart(std::FILE* file);

// A temporary file open for reading and writing that has no name, or one
// that goes when it is closed: natively O_TMPFILE in the temporary folder
// ($TMPDIR, else /tmp), or where the file system lacks it a file made there
// and removed at once; on Windows a file in the temporary folder
// (GetTempPathW) opened with FILE_FLAG_DELETE_ON_CLOSE. Nothing is left
// behind however the process ends.
bool CreateUnnamedTempFile(std::FILE*& file, Message& error);

// Standard output, opened anew for binary writing. A write to a pipe whose
// reader has gone fails with the system's reason (natively SIGPIPE is
// ignored from here on, so it is EPIPE, not the end of the process).
bool OpenStandardOutput(std::FILE*& file, Message& error);

// Whether standard output is a pipe whose reader has gone (as "| head -c
// 1000" leaves it): natively poll() says POLLERR on it; on Windows
// PeekNamedPipe fails with ERROR_BROKEN_PIPE. A write that fails there is
// the reader's choice, not the tool's failure to report.
bool OutReaderGone();

// Whether standard input / output is a terminal (a console on Windows).
bool InIsTerminal();
bool OutIsTerminal();
