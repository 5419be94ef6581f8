// The chunk layout of a PNG file, walked once at open by chunk lengths and
// seeks (only the 8-byte chunk headers and IHDR are read), and the byte
// streams the decoder hands libpng:
//   withMetadata  the file, with the text and eXIf chunks that follow the
//                 image data moved in front of it (so a file written row by
//                 row gets them before its first row), and ancillary chunks
//                 over kPngMaxChunkBytes left out;
//   pixelsOnly    signature, critical chunks, tRNS, then the image data:
//                 what a restart needs.
// Both end with the rest of the file from the first IDAT (or from where the
// walk stopped) as it is, so libpng itself finds any damage there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "os/message.h"

// The largest ancillary chunk kept, raw or decompressed (ICC profile, XMP,
// one text).
constexpr uint32_t kPngMaxChunkBytes = 8u << 20;

// A run of file bytes; kPngToEnd as the length: up to the end of the file.
struct PngRange {
    uint64_t offset = 0;
    uint64_t length = 0;
};
constexpr uint64_t kPngToEnd = UINT64_MAX;

// IHDR's fields as stored (not yet checked by libpng).
struct PngIhdr {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
};

struct PngLayout {
    PngIhdr ihdr;
    std::vector<PngRange> withMetadata;
    std::vector<PngRange> pixelsOnly;
    std::vector<Message> notices;  // chunks left out
    std::vector<std::string> typesBeforeImage;  // of the chunks before the first IDAT, in order
    bool endsBeforeIend = false;       // the walk met the file's end, not IEND
};

// Reads the signature and IHDR and walks the chunks from the file's start.
// False only for a file that is not a PNG or does not begin with IHDR.
bool ScanPngLayout(std::FILE* file, uint64_t fileLength, PngLayout& layout, Message& error);
