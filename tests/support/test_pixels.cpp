// The host tests' shared test picture.
#include "tests/support/test_pixels.h"

#include <cstring>

// Generates a repeatable picture from a seed. The generator steps modulo 2^32 and drops its low 8
// bits, which repeat with short periods.
uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

Pixels TestPixels(int32_t width, int32_t height, int channels, uint32_t seed) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.data.resize(static_cast<size_t>(width) * height * channels);
    uint32_t state = seed;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* px = &p.data[(static_cast<size_t>(y) * width + x) * channels];
            // Both random values are drawn whatever the channel count, so equal seeds and sizes
            // share samples. Width 5 gives the gradient 0, 63, 127, 191, 255; checker cells are 3
            // wide and 2 high.
            const uint8_t s[4] = {static_cast<uint8_t>(NextRandom(state)),
                                  static_cast<uint8_t>((x * 255) / (width > 1 ? width - 1 : 1)),
                                  static_cast<uint8_t>(((x / 3 + y / 2) % 2) ? 250 : 5),
                                  static_cast<uint8_t>(NextRandom(state))};
            if (channels <= 2) {
                // Grey cycles through noise, gradient and checker, so one channel meets all three.
                px[0] = s[(x + 2 * y) % 3];
                if (channels == 2) px[1] = s[3];
            } else {
                std::memcpy(px, s, static_cast<size_t>(channels));
            }
        }
    }
    return p;
}
