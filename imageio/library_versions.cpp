// The image libraries' versions, from their headers (what this build was
// compiled with) and, where a library says it, from the library itself.
#include "imageio/library_versions.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <zlib.h>

#if LM_JPEG_SIMD_PROBES
// libjpeg-turbo's own probe, in its static library only: 1 when the SIMD
// code for the inverse DCT is built in and this CPU can run it.
extern "C" int jsimd_can_idct_islow(void);
#endif

namespace {

// "NAME BUILT\n", or "NAME BUILT (running RUNNING)\n" when they differ.
std::string Line(const char* name, const char* built, const char* running) {
    std::string line = std::string(name) + " " + built;
    if (running != nullptr && std::strcmp(built, running) != 0) line += std::string(" (running ") + running + ")";
    return line + "\n";
}

// libjpeg-turbo's number 2001005 as "2.1.5".
std::string JpegTurboVersion() {
    const long number = LIBJPEG_TURBO_VERSION_NUMBER;
    return std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) + "." +
           std::to_string(number % 1000);
}

const char* JpegSimd() {
#if LM_JPEG_SIMD_PROBES
    return jsimd_can_idct_islow() ? "SIMD code built in and in use" : "SIMD code built in, not usable on this CPU";
#elif LM_JPEG_FROM_SOURCE
    return "built without its SIMD code";
#else
    return "the system's shared library; its SIMD use is its own";
#endif
}

// libwebp's 0x010204 as "1.2.4".
std::string WebpVersion(int number) {
    return std::to_string(number >> 16) + "." + std::to_string(number >> 8 & 0xff) + "." +
           std::to_string(number & 0xff);
}

// TIFFGetVersion's first line's last word: "LIBTIFF, Version 4.5.0\n..." -> "4.5.0".
std::string TiffRunningVersion() {
    std::string text = TIFFGetVersion();
    text = text.substr(0, text.find('\n'));
    const size_t space = text.find_last_of(' ');
    return space == std::string::npos ? text : text.substr(space + 1);
}

}  // namespace

std::string ImageLibraryVersions() {
    std::string text = Line("libpng", PNG_LIBPNG_VER_STRING, png_get_libpng_ver(nullptr));
    text += "libjpeg-turbo " + JpegTurboVersion() + " (libjpeg API " + std::to_string(JPEG_LIB_VERSION) + "; " +
            JpegSimd() + ")\n";
    text += Line("zlib", ZLIB_VERSION, zlibVersion());
    const std::string tiff = std::to_string(TIFFLIB_MAJOR_VERSION) + "." + std::to_string(TIFFLIB_MINOR_VERSION) +
                             "." + std::to_string(TIFFLIB_MICRO_VERSION);
    text += Line("libtiff", tiff.c_str(), TiffRunningVersion().c_str());
    // libwebp's headers carry only their ABI numbers; the library says its release.
    text += Line("libwebp", WebpVersion(WebPGetDecoderVersion()).c_str(), nullptr);
    return text;
}
