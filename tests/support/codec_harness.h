// What the codec test suites share: a file holding given bytes, the bytes a
// file holds, a whole decode through the checked decoder of a format and
// the search for a notice (the byte readers and writers: file_bytes.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/codec_internals.h"
#include "job/message.h"
#include "tests/support/file_bytes.h"
#include "tests/support/files.h"

// A temporary file holding `bytes`, positioned at its start; closed (and so
// removed) at the end.
struct MemoryFile {
    std::FILE* file = nullptr;
    explicit MemoryFile(const Bytes& bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
};

// Everything in `file`, from its start.
Bytes ContentsOf(std::FILE* file);

// A decode of every row, stopping at the first failure.
struct DecodedImage {
    bool opened = false;          // the decoder opened
    bool complete = false;        // and every row came out
    Message failure;              // of the open, or of the row that failed
    std::string error;            // the failure in English
    ImageHeader header;
    std::vector<std::string> notices;  // at open, in English
    DecodeReport report;          // once the rows are read
    Bytes pixels;                 // the rows read, top first
    int rowsRead = 0;
    bool canariesIntact = true;   // no row was written past its end
    std::string pastTheEnd;       // what a read after the last row says, in English
};

// Reads up to `count` more rows into `image` (its header says their size);
// each into a buffer filled with a canary value, also past the row's end.
void ReadRows(RowDecoder& decoder, DecodedImage& image, int count);

// Opens `file` with the checked decoder of `format` (whatever its first
// bytes say) and reads every row, then one more into pastTheEnd.
DecodedImage DecodeFile(FileFormat format, std::FILE* file, const DecodeLimits& limits = DecodeLimits());
DecodedImage DecodeImage(FileFormat format, const Bytes& bytes, const DecodeLimits& limits = DecodeLimits());

// Whether a notice contains `part`.
bool HasNotice(const std::vector<std::string>& notices, const std::string& part);
bool HasNotice(const std::vector<Message>& notices, const std::string& part);  // in English

// A codec's message as the tools say it in English (empty for none).
std::string English(const Message& message);
std::vector<std::string> English(const std::vector<Message>& messages);
