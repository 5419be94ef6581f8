// A JPEG file's segments and images beyond what libjpeg reads for the
// codecs (image_codec.h's JpegSegment, MpfImage), found by one walk over
// its markers, and what the other formats make of them: PNG holds IPTC as
// the "Raw profile type iptc" text (hex), the rest is named when dropped.
#pragma once

#ifndef LM_CODEC_INTERNALS
#error "imageio/jpeg_markers.h is private to imageio/"
#endif

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/image_codec.h"

// Hostile files: what is held of them at most; beyond it, dropped with a
// notice. Real files have a few hundred KiB of segments, gain maps and
// previews of a few MiB.
constexpr uint64_t kMaxKeptSegmentBytes = 16u << 20;
constexpr uint64_t kMaxMpfImageBytes = 64u << 20;

// Walks the JPEG file of `length` bytes at `start` (its SOI) marker by
// marker, over the compressed data to its end marker, and fills
// meta.segments (the APPn segments before the first scan that no encoder
// writes itself), meta.mpf and meta.mpfImages (every image the MPF index
// lists after the primary, each read whole), and meta.trailerBytes. What
// it cannot keep is said in `notices`. Nothing here fails the file: a
// damaged file is libjpeg's to judge. The file's position is left anywhere.
void ScanJpegFile(std::FILE* file, uint64_t start, uint64_t length, ImageMetadata& meta,
                  std::vector<Message>& notices);

// The names of a JPEG's segments and images in `meta`, once each, for a
// format that holds none of them, as messages to list ("IPTC", "extended
// XMP", "FlashPix (APP2)", "APP12 (Ducky)", "HDR gain map" in English);
// IPTC only when `iptcToo`, and the trailer as "the N bytes after the
// image's end".
void AddJpegPartNames(const ImageMetadata& meta, bool iptcToo, std::vector<Message>& names);

// IPTC: APP13 "Photoshop 3.0\0" segments hold Photoshop's image resources
// ("8BIM" records, IPTC among them), split over several when long.
bool IsPhotoshopSegment(const JpegSegment& segment);
std::vector<uint8_t> PhotoshopResources(const ImageMetadata& meta);  // every such segment's, joined
void AddPhotoshopSegments(const std::vector<uint8_t>& resources, ImageMetadata& meta);

// The text of a PNG "Raw profile type TYPE" chunk: "\nTYPE\n", the length
// in 8 columns, the bytes in hex, 72 digits a line.
std::string RawProfileText(const char* type, const std::vector<uint8_t>& bytes);
// Its bytes back; false when the text is not of that form or holds more
// than `maxBytes`.
bool ReadRawProfile(const std::string& text, size_t maxBytes, std::vector<uint8_t>& bytes);
