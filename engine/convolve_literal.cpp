// The reference convolution, written as the algorithm reads. Faster paths
// must give the same bytes; tests compare them against this one.
#include <cstring>

#include "engine/convolve.h"

namespace {

// Source row -> widened row: pixels 1..width are the source, pixel 0 and
// pixel width + 1 repeat the edge columns.
void WidenRow(uint8_t* widened, const uint8_t* source, int32_t width) {
    const size_t rowBytes = 3 * static_cast<size_t>(width);
    std::memcpy(widened + 3, source, rowBytes);
    std::memcpy(widened, source, 3);
    std::memcpy(widened + 3 + rowBytes, source + rowBytes - 3, 3);
}

// 32-bit two's complement arithmetic without signed overflow.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

uint8_t FinishChannel(int32_t sum, const FilterSettings& settings) {
    int32_t value = sum;
    if (settings.divisor != 0) {
        // The one quotient that does not fit: INT32_MIN / -1 wraps to itself.
        if (settings.divisor == -1) {
            value = WrapMul(value, -1);
        } else {
            value = value / settings.divisor;  // C++ truncates toward zero
        }
    }
    value = WrapAdd(value, settings.bias);
    if (value > 255) return 255;
    if (value < 0) return 0;
    return static_cast<uint8_t>(value);
}

void ConvolveRowLiteral(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                        const uint8_t* nextRow, uint8_t* extPrev, uint8_t* extCur,
                        uint8_t* extNext, int32_t width, const FilterSettings& settings) {
    WidenRow(extPrev, prevRow, width);
    WidenRow(extCur, curRow, width);
    WidenRow(extNext, nextRow, width);

    // Each tap: its weight, its widened row, and its column offset (0 = left
    // neighbour, 1 = same column, 2 = right neighbour). The centre tap comes
    // first, then the rest in the order the sum is written.
    struct Tap {
        int32_t weight;
        const uint8_t* row;
        int32_t column;
        bool always;
    };
    const int32_t* t = settings.taps;
    const Tap taps[9] = {
        {t[4], extCur, 1, true},   {t[0], extPrev, 0, false}, {t[3], extPrev, 1, false},
        {t[6], extPrev, 2, false}, {t[1], extCur, 0, false},  {t[7], extCur, 2, false},
        {t[2], extNext, 0, false}, {t[5], extNext, 1, false}, {t[8], extNext, 2, false},
    };
    const int32_t* flags[3] = {&settings.applyChannel0, &settings.applyChannel1,
                               &settings.applyChannel2};

    for (int32_t x = 0; x < width; ++x) {
        int32_t sum[3] = {0, 0, 0};
        for (const Tap& tap : taps) {
            if (tap.weight == 0 && !tap.always) continue;
            const uint8_t* p = tap.row + 3 * (static_cast<size_t>(x) + tap.column);
            for (int c = 0; c < 3; ++c) sum[c] = WrapAdd(sum[c], WrapMul(tap.weight, p[c]));
        }
        uint8_t* out = outRow + 3 * static_cast<size_t>(x);
        const uint8_t* source = curRow + 3 * static_cast<size_t>(x);
        for (int c = 0; c < 3; ++c) {
            out[c] = *flags[c] != 0 ? FinishChannel(sum[c], settings) : source[c];
        }
    }
}
