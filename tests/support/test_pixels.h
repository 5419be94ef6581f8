// The test pictures both host test programs start from: deterministic
// pseudo-random samples over gradients and a checker of near-black and
// near-white (so the sharpen clamps at both ends), in any channel count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decoded pixels: rows of `channels` bytes a pixel (1 grey, 2 grey + alpha,
// 3 RGB, 4 RGBA), 8-bit samples.
struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 3;
    std::vector<uint8_t> data;
    const uint8_t* Row(int32_t y) const {
        return data.data() + static_cast<size_t>(y) * width * channels;
    }
};

// The next value of a small linear congruential generator.
uint32_t NextRandom(uint32_t& state);

Pixels TestPixels(int32_t width, int32_t height, int channels, uint32_t seed);
