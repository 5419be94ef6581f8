// Placeholder until the JPEG codec is written.
#include "imageio/image_codec.h"

// Fails for every input: the stream is left unread, and the header and string list stay as the
// caller passed them.
std::unique_ptr<RowDecoder> OpenJpegDecoder(std::FILE*, const DecodeLimits&, ImageHeader&,
                                           std::vector<std::string>&, std::string& error) {
    error = "JPEG decoding is not built yet";
    return nullptr;
}

// Fails before anything is written, so the output file keeps its contents and position.
std::unique_ptr<RowEncoder> OpenJpegEncoder(std::FILE*, const ImageHeader&, const EncodeOptions&,
                                           std::vector<std::string>&, std::string& error) {
    error = "JPEG encoding is not built yet";
    return nullptr;
}
