// Image files for the tool tests, made and read with libpng's and libjpeg's
// own interfaces (and, for BMP, byte by byte here), never with the project's
// codecs: what the tool reads is made independently, and what it writes is
// checked independently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_pixels.h"

struct TestText {
    std::string keyword;
    std::string text;
    bool operator==(const TestText& o) const { return keyword == o.keyword && text == o.text; }
};

// What a file carries besides its pixels, as the tests write and read it.
struct FileMeta {
    std::vector<uint8_t> icc;
    std::vector<uint8_t> exif;  // TIFF structure, from "II*\0" / "MM\0*"
    std::string xmp;
    int densityUnit = -1;       // PNG: 1 per metre; JPEG: 0 aspect, 1 per inch, 2 per cm; -1 none
    uint32_t densityX = 0;
    uint32_t densityY = 0;
    std::vector<TestText> text;  // PNG text chunks; JPEG comments as "Comment"
};

// What the filter makes of `source`: the whole-image reference sharpen of
// its colour (grey as R = G = B, one channel taken back), alpha unchanged.
Pixels SharpenedPixels(const Pixels& source);

// --- PNG (libpng) --------------------------------------------------------
struct PngKind {
    int colorType;      // PNG_COLOR_TYPE_*
    int bitDepth;       // 1, 2, 4, 8, 16
    bool interlaced = false;
    bool transparency = false;  // palette: tRNS alphas; grey / RGB: a colour key
};
// A PNG of random samples of that kind; `meta` (optional) is written too.
std::vector<uint8_t> MakePng(const PngKind& kind, int32_t width, int32_t height, uint32_t seed,
                             const FileMeta* meta = nullptr);
// Decodes to 8-bit samples (palettes and keys expanded, 16 bits scaled);
// `colorType` gets the file's own (IHDR) colour type. False on any error.
bool ReadPng(const std::vector<uint8_t>& bytes, Pixels& pixels, FileMeta* meta = nullptr,
             int* colorType = nullptr);

// --- JPEG (libjpeg) ------------------------------------------------------
struct JpegKind {
    int quality = 92;
    int hSample = 1;  // luma sampling factors: 1x1 4:4:4, 2x1 4:2:2, 2x2 4:2:0
    int vSample = 1;
    bool progressive = false;
    bool arithmetic = false;
};
// `pixels` has 1 (grey) or 3 channels.
std::vector<uint8_t> MakeJpeg(const Pixels& pixels, const JpegKind& kind, const FileMeta* meta = nullptr);
struct JpegFacts {
    int components = 0;
    int hSample = 0;  // of the first component
    int vSample = 0;
    bool progressive = false;
    std::vector<uint16_t> lumaTable;  // quantisation table 0, in natural order
};
bool ReadJpeg(const std::vector<uint8_t>& bytes, Pixels& pixels, FileMeta* meta = nullptr,
              JpegFacts* facts = nullptr);

// --- BMP (by hand) -------------------------------------------------------
enum class BmpKind { Rgb24, TopDown24, Bgra32, Palette8, Palette4, Palette1, Rle8, Rgb565 };
// A BMP of that kind and the pixels it holds (channels 3, 4 for Bgra32).
std::vector<uint8_t> MakeBmp(BmpKind kind, int32_t width, int32_t height, uint32_t seed, Pixels& holds);
// Reads uncompressed 8-bit palette (grey palette: 1 channel), 24-bit and
// 32-bit bit-field BMPs (4 channels when an alpha mask is set).
bool ReadBmp(const std::vector<uint8_t>& bytes, Pixels& pixels);

// --- any of them -----------------------------------------------------------
// The decoded form of any file the tests make or the tool writes: BMP and
// JPEG by their signatures, anything else as PNG.
bool Decode(const std::vector<uint8_t>& bytes, Pixels& pixels);
