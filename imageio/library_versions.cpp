// The image libraries' versions, from their headers (what this build was
// compiled with) and, where a library says it, from the library itself.
#include "imageio/library_versions.h"

#include <cstdio>
#include <string>
#include <vector>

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

// "NAME BUILT", or "NAME BUILT (running RUNNING)" when they differ.
Message Line(const char* name, const std::string& built, const char* running) {
    if (running != nullptr && built != running) {
        return Msg("version-library-running", {{"library", name}, {"version", built}, {"running", running}});
    }
    return Msg("version-library", {{"library", name}, {"version", built}});
}

// libjpeg-turbo's number 2001005 as "2.1.5".
std::string JpegTurboVersion() {
    const long number = LIBJPEG_TURBO_VERSION_NUMBER;
    return std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) + "." +
           std::to_string(number % 1000);
}

// libjpeg-turbo's line: whether its SIMD code runs, where that is known.
Message JpegLine() {
    const std::vector<MessageArg> args = {
        {"library", "libjpeg-turbo"}, {"version", JpegTurboVersion()}, {"api", std::to_string(JPEG_LIB_VERSION)}};
#if LM_JPEG_SIMD_PROBES
    return Msg(jsimd_can_idct_islow() ? "version-libjpeg-simd-in-use" : "version-libjpeg-simd-unusable", args);
#elif LM_JPEG_FROM_SOURCE
    return Msg("version-libjpeg-no-simd", args);
#else
    return Msg("version-libjpeg-shared", args);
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

std::vector<Message> ImageLibraryVersions() {
    const std::string tiff = std::to_string(TIFFLIB_MAJOR_VERSION) + "." + std::to_string(TIFFLIB_MINOR_VERSION) +
                             "." + std::to_string(TIFFLIB_MICRO_VERSION);
    return {
        Line("libpng", PNG_LIBPNG_VER_STRING, png_get_libpng_ver(nullptr)),
        JpegLine(),
        Line("zlib", ZLIB_VERSION, zlibVersion()),
        Line("libtiff", tiff, TiffRunningVersion().c_str()),
        // libwebp's headers carry only their ABI numbers; the library says its release.
        Line("libwebp", WebpVersion(WebPGetDecoderVersion()), nullptr),
    };
}
