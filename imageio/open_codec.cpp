// The decoder a file's signature asks for, the encoder a format names.
#include "imageio/image_codec.h"

// Picks a codec and hands over to its opener: OpenDecoder by the file's first bytes, OpenEncoder
// by the format it is given. The openers' results and errors pass through unchanged; only an
// unknown format is answered here, with null and a message. The decoder side needs a seekable file
// positioned at its start.
std::unique_ptr<RowDecoder> OpenDecoder(std::FILE* file, const DecodeLimits& limits,
                                        ImageHeader& header, std::vector<std::string>& notices,
                                        std::string& error, FileFormat* format) {
    uint8_t start[8] = {};
    const size_t count = std::fread(start, 1, sizeof start, file);
    // Puts back the bytes just read, so the chosen decoder sees the signature again.
    std::rewind(file);
    const FileFormat sniffed = SniffFormat(start, count);
    // Reported before the switch, so the caller learns the format even when opening fails.
    if (format != nullptr) *format = sniffed;
    switch (sniffed) {
        case FileFormat::Png: return OpenPngDecoder(file, limits, header, notices, error);
        case FileFormat::Jpeg: return OpenJpegDecoder(file, limits, header, notices, error);
        case FileFormat::Bmp: return OpenBmpDecoder(file, limits, header, notices, error);
        case FileFormat::Unknown: break;
    }
    error = count == 0 ? "empty file" : "not a PNG, JPEG or BMP file";
    return nullptr;
}

std::unique_ptr<RowEncoder> OpenEncoder(FileFormat format, std::FILE* file,
                                        const ImageHeader& header, const EncodeOptions& options,
                                        std::vector<std::string>& notices, std::string& error) {
    switch (format) {
        case FileFormat::Png: return OpenPngEncoder(file, header, options, notices, error);
        case FileFormat::Jpeg: return OpenJpegEncoder(file, header, options, notices, error);
        case FileFormat::Bmp: return OpenBmpEncoder(file, header, options, notices, error);
        // Breaks out to the shared error below instead of using a default label, which lets
        // compilers warn when a new format has no case.
        case FileFormat::Unknown: break;
    }
    error = "the output format is not PNG, JPEG or BMP";
    return nullptr;
}
