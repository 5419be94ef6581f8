// Image files for the host side: PNG, BMP and JPEG in, PNG and BMP out.
//
// An image is held once, as packed 24-bit rows (bytes R, G, B of each pixel,
// rows top to bottom, nothing between rows): the layout the filter's row
// routines serve. An alpha channel, if the file has one, is kept aside and
// written back unchanged; the filter never sees it. Grey files come in as
// RGB with three equal bytes and go out as RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PixelsFree {
    void operator()(uint8_t* pixels) const;
};

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    // 3 * width * height bytes of RGB; the block has room for 4 bytes a
    // pixel when hasAlpha, so the file writer can interleave in place.
    std::unique_ptr<uint8_t, PixelsFree> pixels;
    bool hasAlpha = false;
    std::vector<uint8_t> alpha;  // width * height bytes when hasAlpha
};

enum class ReadStatus {
    Ok,
    CannotOpen,  // missing, unreadable, or not a regular file
    BadFormat,   // not a PNG, BMP or JPEG this decoder reads, or damaged
};

struct ReadResult {
    ReadStatus status;
    std::string message;  // for the user; empty when Ok
};

// Reads and decodes `path` (UTF-8; wide file names on Windows).
ReadResult ReadImageFile(const std::string& path, Image& image);

enum class OutputFormat { Unknown, Png, Bmp };

// The format named by the file's extension (.png, .bmp; any case).
OutputFormat OutputFormatOf(const std::string& path);

// Encodes `image` in `format` and writes it to `path`. Returns false with a
// message when it cannot. The image is left as it was.
bool WriteImageFile(const std::string& path, Image& image, OutputFormat format,
                    std::string& message);

// The first step of both image tools: checks that `output` names a format
// this writes, then reads `input`. Returns kExitOk, or the tool's exit code
// (exit_codes.h) with `message` saying why.
int ReadFilterInput(const std::string& input, const std::string& output, Image& image,
                    OutputFormat& format, std::string& message);

// Decodes an encoded file held in memory (what ReadImageFile does after
// reading the file). For tests that build files of their own.
ReadResult DecodeImage(const std::vector<uint8_t>& bytes, Image& image);

// Encodes into memory (what WriteImageFile writes).
bool EncodeImage(Image& image, OutputFormat format, std::vector<uint8_t>& bytes);

// A new image of the given size, all bytes zero (alpha 255 if withAlpha).
Image MakeImage(int32_t width, int32_t height, bool withAlpha);

// Byte offset of pixel (x, y) in image.pixels.
inline size_t PixelOffset(const Image& image, int32_t x, int32_t y) {
    return (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
}
