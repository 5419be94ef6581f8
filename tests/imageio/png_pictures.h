// Pictures for the tests of the PNG encoder, the encoder run over them into
// a file, and the file read back with libpng's own simplified reader.
#pragma once

#include "imageio/image_codec.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Photo-like 8-bit samples: smooth waves with a little noise, so that
// every filter type wins somewhere and deflate has something to do.
std::vector<uint8_t> PhotoPixels(int width, int height, int channels);

ImageHeader PictureHeader(int width, int height, int channels);

// Encodes the pixels row by row into `file` (left at its end); false with
// `error` when the encoder refused.
bool EncodePngTo(std::FILE* file, const ImageHeader& header, const std::vector<uint8_t>& pixels,
                 const EncodeOptions& options, std::string& error);

// Decodes a whole PNG with libpng's simplified reader into `channels`
// 8-bit samples a pixel (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA).
bool DecodeWithLibpng(const std::vector<uint8_t>& png, int channels, int& width, int& height,
                      std::vector<uint8_t>& pixels);
