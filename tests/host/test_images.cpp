// Test pictures and their files.
#include "tests/host/test_images.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "tests/host/tool_runner.h"

namespace {
// Advances the caller's state modulo 2^32 and returns its top byte, 0 to 255, since the low bits
// of such a generator repeat after short cycles.
uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}
// Called by stb's writer, possibly several times per file, so each piece goes after the last.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}
}  // namespace

Image TestPicture(int32_t width, int32_t height, bool withAlpha, uint32_t seed) {
    Image image = MakeImage(width, height, withAlpha);
    uint32_t state = seed;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = image.pixels.get() + PixelOffset(image, x, y);
            const uint32_t noise = Next(state);
            p[0] = static_cast<uint8_t>(noise);                               // all over the range
            // The divisor guard keeps a one-pixel width from dividing by zero. Width 5 gives 0,
            // 63, 127, 191, 255.
            p[1] = static_cast<uint8_t>((x * 255) / (width > 1 ? width - 1 : 1));  // smooth
            // Blocks 3 wide and 2 high alternate: (0,0) gives 5, (3,0) gives 250, (3,2) gives 5
            // again.
            p[2] = static_cast<uint8_t>(((x / 3 + y / 2) % 2) ? 250 : 5);     // hard edges
            // Alpha draws from the same sequence, so one seed gives different noise with and
            // without it after the first pixel.
            if (withAlpha) image.alpha[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(Next(state));
        }
    }
    return image;
}

std::vector<uint8_t> Encoded(Image& image, OutputFormat format) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(EncodeImage(image, format, bytes));
    return bytes;
}

std::vector<uint8_t> GreyPng(int32_t width, int32_t height, uint32_t seed) {
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
    uint32_t state = seed;
    for (uint8_t& g : grey) g = static_cast<uint8_t>(Next(state));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(stbi_write_png_to_func(Append, &bytes, width, height, 1, grey.data(), width));
    return bytes;
}

std::vector<uint8_t> Jpeg(Image& image) {
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(image.hasAlpha);
    // This call takes no row stride, so the rows must be contiguous, 3 bytes per pixel.
    EXPECT_TRUE(stbi_write_jpg_to_func(Append, &bytes, image.width, image.height, 3,
                                       image.pixels.get(), 90));
    return bytes;
}

Image DecodedFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    Image image;
    // A failed expectation doesn't stop the function: decoding is still tried and the image
    // returned.
    EXPECT_TRUE(ReadBytes(path, bytes)) << path;
    const ReadResult result = DecodeImage(bytes, image);
    EXPECT_EQ(result.status, ReadStatus::Ok) << result.message;
    return image;
}
