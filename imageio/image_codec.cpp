// Which codec a file needs: by its first bytes (input) or by its name's
// extension (output); the TIFF header EXIF starts with; the JPEG chroma
// subsampling an encoder's options ask for.
#include "imageio/image_codec.h"

#include <cctype>
#include <cstring>

FileFormat SniffFormat(const uint8_t* bytes, size_t count) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (count >= 8 && std::memcmp(bytes, kPng, 8) == 0) return FileFormat::Png;
    if (count >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return FileFormat::Jpeg;
    if (count >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return FileFormat::Bmp;
    return FileFormat::Unknown;
}

FileFormat FormatOfExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return FileFormat::Unknown;
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png") return FileFormat::Png;
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe") return FileFormat::Jpeg;
    if (extension == "bmp" || extension == "dib") return FileFormat::Bmp;
    return FileFormat::Unknown;
}

const char* FormatName(FileFormat format) {
    switch (format) {
        case FileFormat::Png: return "PNG";
        case FileFormat::Jpeg: return "JPEG";
        case FileFormat::Bmp: return "BMP";
        case FileFormat::Unknown: break;
    }
    return "unknown";
}

bool IsTiffHeader(const uint8_t* bytes, size_t count) {
    return count >= 8 && (std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0);
}

Subsampling ChosenSubsampling(const EncodeOptions& options) {
    if (options.subsampling != Subsampling::Auto) return options.subsampling;
    return options.jpegQuality >= 90 ? Subsampling::S444 : Subsampling::S420;
}

const char* SubsamplingName(Subsampling subsampling) {
    switch (subsampling) {
        case Subsampling::S444: return "4:4:4";
        case Subsampling::S422: return "4:2:2";
        case Subsampling::S420: return "4:2:0";
        case Subsampling::S440: return "4:4:0";
        case Subsampling::Auto: break;
    }
    return "automatic";
}
