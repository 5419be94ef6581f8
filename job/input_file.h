// The INPUT of one job opened for its decoder: a file by name, or standard
// input for "-". A decoder restarts by reading its file again from the
// start, so an input that cannot be read again (a pipe, /dev/stdin on a
// pipe, a process substitution's /dev/fd/N, standard input not at its
// start) is first copied into an unnamed temporary file
// (os/std_streams.h), at most `maxCopyBytes` of it; what is asked is whether
// the opened file can be sought to its start, never what it is called.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "job/message.h"
#include "os/file_access.h"

enum class InputResult {
    Ok,
    Missing,     // nothing at the name, a folder, or unreadable: the caller's exit 2
    TooLarge,    // a copied input beyond maxCopyBytes
    CopyFailed,  // reading it, or writing the temporary file, failed
};

// Opens `name` ("-": standard input, refused when it is a terminal) into `file`, positioned at the
// image's first byte, with `identity` the file the name leads to (for a
// copied pipe: the pipe's). Other results leave `error` saying why (about
// the input).
InputResult OpenInput(const std::string& name, uint64_t maxCopyBytes, std::FILE*& file, FileIdentity& identity,
                      Message& error);
