// What the BMP decoder knows of a file before its first pixel: the headers,
// bit-field masks and palette, read and checked against the limits and
// against what the file's length can hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/image_codec.h"

// How the rows are stored.
enum class BmpPixels {
    Palette,  // 1, 4 or 8 bits of palette index a pixel
    Rle8,     // run-length coded 8-bit indices, bottom-up
    Rle4,     // run-length coded 4-bit indices, bottom-up
    Bgr24,    // 3 bytes a pixel: blue, green, red
    Masked,   // 16 or 32 bits a pixel, channels picked out by masks
};

// One channel of a masked pixel: (pixel & mask) >> shift is a value of
// `bits` bits. bits == 0: the channel is absent (reads as 0).
struct BmpMask {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t bits = 0;
};

struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0;       // rows, always positive
    bool bottomUp = true;     // the first stored row is the bottom one
    uint32_t bitCount = 0;    // bits a stored pixel
    BmpPixels pixels = BmpPixels::Bgr24;
    uint64_t infoStart = 14;  // where the info header starts: 0 in a DIB without the file header
    uint64_t pixelOffset = 0; // bfOffBits: where the first stored row starts (a DIB without
                              // the file header: right after its palette)
    uint64_t stride = 0;      // bytes of an uncompressed stored row, padding included
    uint64_t fileLength = 0;
    uint32_t paletteCount = 0;
    uint8_t palette[256][3] = {};  // R G B
    BmpMask masks[4];              // R G B A (Masked only)
    int channels = 3;              // of the decoded rows: 1 grey palette, 3, or 4 with alpha
};

// Reads the file from its start and fills `layout` and `header` (size,
// channels, ICC profile, density). False with `error` at anything the file
// does not allow or the limits refuse.
bool ReadBmpHeader(std::FILE* file, const DecodeLimits& limits, BmpLayout& layout,
                   ImageHeader& header, std::vector<Message>& notices, Message& error);
