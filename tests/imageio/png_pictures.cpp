// The test pictures of png_pictures.h and the encoding loop.
#include "png_pictures.h"

#include <png.h>

#include "job/message.h"

namespace {

// A triangle wave of period 512, 0 .. 256.
int Wave(int t) {
    const int phase = ((t % 512) + 512) % 512;
    return phase < 256 ? phase : 512 - phase;
}

}  // namespace

std::vector<uint8_t> PhotoPixels(int width, int height, int channels) {
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    uint32_t noise = 2463534242u;
    size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int smooth = Wave(x * 3 + y + c * 90) / 2 + Wave(y * 2 - x + c * 40) / 3;
                pixels[i++] = uint8_t(smooth + int(noise % 13));
            }
        }
    }
    return pixels;
}

ImageHeader PictureHeader(int width, int height, int channels) {
    ImageHeader header;
    header.width = width;
    header.height = height;
    header.channels = channels;
    return header;
}

bool EncodePngTo(std::FILE* file, const ImageHeader& header, const std::vector<uint8_t>& pixels,
                 const EncodeOptions& options, std::string& error) {
    OpenedEncoder opened = OpenEncoder(FileFormat::Png, file, header, options);
    Message failure = opened.error;
    RowEncoder* encoder = opened.encoder.get();
    bool ok = encoder != nullptr;
    const size_t rowBytes = size_t(header.width) * header.channels;
    for (int y = 0; ok && y < header.height; ++y) ok = encoder->WriteRow(pixels.data() + y * rowBytes, failure);
    ok = ok && encoder->Finish(failure);
    error = failure.empty() ? std::string() : Render(failure, Language::English);
    return ok;
}

bool DecodeWithLibpng(const std::vector<uint8_t>& png, int channels, int& width, int& height,
                      std::vector<uint8_t>& pixels) {
    static const png_uint_32 kFormats[5] = {0, PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
    image.format = kFormats[channels];
    width = int(image.width);
    height = int(image.height);
    pixels.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}
