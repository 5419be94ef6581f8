// The MPF index (a JPEG's APP2 "MPF\0" segment): a TIFF structure whose
// first directory lists every image of the file, the first being the
// primary one, by size and by offset from the TIFF header (the byte after
// "MPF\0"). Read to find the images after the primary one, and patched
// in place when they are written after a new primary.
#pragma once

#ifndef LM_CODEC_INTERNALS
#error "imageio/mpf.h is private to imageio/"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "os/message.h"

constexpr size_t kMpfHeaderBytes = 4;   // "MPF\0"; offsets count from the byte after it
constexpr uint32_t kMpfMaxImages = 32;  // more only in a hostile file

// Where a segment's MP entries are: 16 bytes each, `count` of them.
struct MpfIndex {
    bool bigEndian = false;
    size_t entriesAt = 0;  // from the segment's first byte
    uint32_t count = 0;
};

struct MpfEntry {
    uint32_t attribute = 0;
    uint32_t size = 0;
    uint32_t offset = 0;  // from the TIFF header; 0 for the primary image
};

// Whether `segment` (from "MPF\0" on) is an MPF index of 2 to
// kMpfMaxImages images whose entries lie inside it.
bool ParseMpfIndex(const std::vector<uint8_t>& segment, MpfIndex& index);

MpfEntry MpfEntryAt(const std::vector<uint8_t>& segment, const MpfIndex& index, uint32_t i);

// Sets entry i's size and offset, in the segment's byte order.
void SetMpfEntry(std::vector<uint8_t>& segment, const MpfIndex& index, uint32_t i, uint32_t size, uint32_t offset);

struct MpfImage;  // image_codec.h

// After a new primary image of `primaryBytes` written at `fileStart` with
// the MPF segment `mpf` (from "MPF\0" on, as the input had it) whose TIFF
// header is `tiffAt` bytes into the output: writes `images` after it, in
// order, then goes back and sets every entry's size and offset. False
// with the system's reason when the file cannot be written or sought, or
// when the offsets exceed MPF's 32 bits.
bool AppendMpfImages(std::FILE* file, uint64_t fileStart, uint64_t primaryBytes, uint64_t tiffAt,
                     std::vector<uint8_t> mpf, const std::vector<MpfImage>& images, Message& error);
