// What the TIFF decoder and encoder share over libtiff: a TIFF handle on a
// borrowed FILE*, whose errors and warnings come to the handle's own record
// (libtiff's per-handle handlers), never to the standard error stream.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "os/message.h"

// What libtiff said through one handle, in its own words: its first error,
// and its warnings in order (at most a few: a damaged file can warn on every
// row). outOfMemory: OpenTiff could not even start libtiff.
struct TiffMessages {
    std::string error;
    std::vector<std::string> warnings;
    bool outOfMemory = false;
};

// The largest single allocation libtiff may make for one handle: a strip,
// a tile or a directory's array larger than this is refused before it is
// allocated (a file's sizes are its writer's word, not the truth).
constexpr uint64_t kTiffMaxSingleAlloc = 256u << 20;

// Opens `file` (mode "r" to read from its start, "w" to write) through
// libtiff, messages into `messages`, which must outlive the handle. Null when
// libtiff refuses, with messages->error saying why when libtiff said.
TIFF* OpenTiff(std::FILE* file, const char* mode, TiffMessages* messages);

// Why OpenTiff gave no handle, or a call on a handle failed: libtiff's
// words as the argument "library_text" of `libraryId`'s message, or
// `silentId`'s message when libtiff said nothing.
Message TiffFailure(const TiffMessages& messages, const char* libraryId, const char* silentId);
