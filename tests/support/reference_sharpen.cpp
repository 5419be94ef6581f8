// Whole-image reference sharpen shared by the engine, module and host tests.
#include "tests/support/reference_sharpen.h"

#include <algorithm>

// Computes the sharpened image directly, one channel at a time, with no state between bytes. The
// weights add up to 120, the divisor, so flat areas keep their value: all 100 gives 12000 / 120 =
// 100. A 255 alone among zeros gives 124440 / 120 = 1037, clamped to 255.
std::vector<uint8_t> ReferenceSharpen(const uint8_t* rgb, int width, int height) {
    static const int kWeight[3][3] = {{2, -94, 2}, {-94, 488, -94}, {2, -94, 2}};
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Clamping the coordinates repeats the edge: at y = 0 the row above is row
                        // 0 again.
                        const int yy = std::clamp(y + dy, 0, height - 1);
                        const int xx = std::clamp(x + dx, 0, width - 1);
                        sum += kWeight[dy + 1][dx + 1] * rgb[(static_cast<size_t>(yy) * width + xx) * 3 + c];
                    }
                }
                out[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::clamp(sum / 120, 0, 255));
            }
        }
    }
    return out;
}
