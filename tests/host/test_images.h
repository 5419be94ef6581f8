// Test pictures for the host tests: deterministic pseudo-random pixels over
// gradients (so that the sharpen clamps at both ends), written as real
// files with the project's encoder or with stb's writer directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imageio/image_file.h"

Image TestPicture(int32_t width, int32_t height, bool withAlpha, uint32_t seed);

// Encoded bytes of `image` as PNG or BMP (fails the test on error).
std::vector<uint8_t> Encoded(Image& image, OutputFormat format);

// A grey (one channel) PNG and a JPEG of a picture, via stb's writer.
std::vector<uint8_t> GreyPng(int32_t width, int32_t height, uint32_t seed);
std::vector<uint8_t> Jpeg(Image& image);

// Decodes a file the tool wrote (fails the test when it cannot).
Image DecodedFile(const std::string& path);
