// What the PNG decoder and encoder share over libpng: the error and warning
// handlers (messages are kept for the caller, never printed).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The text keyword of IPTC (Photoshop's image resources, as hex;
// imageio/jpeg_markers.h), as ImageMagick and exiftool name it.
constexpr char kIptcKeyword[] = "Raw profile type iptc";

// libpng's error_ptr. An error copies its message here and longjmps back
// to the guarded call that was running; warnings are kept in order.
struct PngMessages {
    char error[200] = {};
    std::vector<std::string> warnings;
};

void PngError(png_structp png, png_const_charp message);    // does not return
void PngWarning(png_structp png, png_const_charp message);
