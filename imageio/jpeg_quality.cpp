// EstimateJpegQuality: the file's tables against the IJG standard ones
// scaled for every quality, as libjpeg scales them (jcparam.c).
#include "imageio/jpeg_quality.h"

#include <cstdint>
#include <cstdlib>

namespace {

// ITU T.81 Annex K.1, natural order.
constexpr uint16_t kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint16_t kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

bool Same(const uint16_t* a, const uint16_t* b) {
    for (int i = 0; i < 64; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Summed in 64 bits, so the caller can subtract several totals and get a signed difference.
int64_t Sum(const uint16_t* table) {
    int64_t sum = 0;
    for (int i = 0; i < 64; ++i) sum += table[i];
    return sum;
}

// The standard table scaled for `quality` 1..100, as jpeg_set_quality
// scales it; `baseline`: entries clamped to 255.
void ScaledStandardTable(bool chrominance, int quality, bool baseline, uint16_t table[64]) {
    const uint16_t* standard = chrominance ? kChrominance : kLuminance;
    // Integer percentage applied to each standard entry: quality 50 gives 100 and leaves the table
    // as it is, 25 gives 200, and 92 gives 16, which turns the entry 16 into (256 + 50) / 100 = 3.
    // Quality 100 gives 0, so the floor of 1 below is what fills that table. Quality must be at
    // least 1, being a divisor here.
    const int64_t scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    const int64_t most = baseline ? 255 : 32767;
    for (int i = 0; i < 64; ++i) {
        int64_t value = (standard[i] * scale + 50) / 100;
        if (value < 1) value = 1;
        if (value > most) value = most;
        table[i] = static_cast<uint16_t>(value);
    }
}

}  // namespace

// Tries each quality from 100 down and returns at the first exact match, keeping the closest sum
// on the way as the fallback. Both tables must match at the same quality, unless there is no
// chrominance table.
int EstimateJpegQuality(const uint16_t* luminance, const uint16_t* chrominance) {
    // One entry above 255 in either table switches both candidate tables to the unclamped form,
    // since a clamped one could never equal it.
    bool wide = false;  // entries past 8 bits: written without the baseline clamp
    for (int i = 0; i < 64; ++i) {
        wide = wide || luminance[i] > 255 || (chrominance != nullptr && chrominance[i] > 255);
    }
    const int64_t sum = Sum(luminance) + (chrominance != nullptr ? Sum(chrominance) : 0);
    int nearest = 100;
    int64_t nearestMiss = INT64_MAX;
    for (int quality = 100; quality >= 1; --quality) {
        uint16_t luma[64];
        uint16_t chroma[64];
        ScaledStandardTable(false, quality, !wide, luma);
        ScaledStandardTable(true, quality, !wide, chroma);
        if (Same(luminance, luma) && (chrominance == nullptr || Same(chrominance, chroma))) return quality;
        const int64_t miss = std::llabs(sum - Sum(luma) - (chrominance != nullptr ? Sum(chroma) : 0));
        // Strictly less, so on a tie the quality found earlier, which is the higher, stays.
        if (miss < nearestMiss) {
            nearest = quality;
            nearestMiss = miss;
        }
    }
    return nearest;
}
