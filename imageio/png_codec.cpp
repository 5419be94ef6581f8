// Placeholder until the PNG codec is written.
#include "imageio/image_codec.h"

// Fails for every input: the unnamed parameters are ignored, so the header stays as passed in.
std::unique_ptr<RowDecoder> OpenPngDecoder(std::FILE*, const DecodeLimits&, ImageHeader&,
                                           std::vector<std::string>&, std::string& error) {
    error = "PNG decoding is not built yet";
    return nullptr;
}

// Also returns null every time, with the file untouched; `error` holds the reason.
std::unique_ptr<RowEncoder> OpenPngEncoder(std::FILE*, const ImageHeader&, const EncodeOptions&,
                                           std::vector<std::string>&, std::string& error) {
    error = "PNG encoding is not built yet";
    return nullptr;
}
