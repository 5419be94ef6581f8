// Placeholder until the BMP codec is written.
#include "imageio/image_codec.h"

// Fails for any input, leaving the file position, header and notices untouched; a null decoder
// comes with `error` set.
std::unique_ptr<RowDecoder> OpenBmpDecoder(std::FILE*, const DecodeLimits&, ImageHeader&,
                                           std::vector<std::string>&, std::string& error) {
    error = "BMP decoding is not built yet";
    return nullptr;
}

// Fails the same way before a byte is written, so the output stream is unchanged.
std::unique_ptr<RowEncoder> OpenBmpEncoder(std::FILE*, const ImageHeader&, const EncodeOptions&,
                                           std::vector<std::string>&, std::string& error) {
    error = "BMP encoding is not built yet";
    return nullptr;
}
