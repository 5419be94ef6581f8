/*
 * Holds the settings object the row driver passes to the convolution, resets it to the sharpen
 * constants, and tells whether given settings still equal them.
 */
#include "engine/filter_settings.h"

FilterSettings g_filterSettings = {};

void SetSharpenValues(FilterSettings& settings) {
    for (int i = 0; i < 9; ++i) settings.taps[i] = kSharpenTaps[i];
    settings.bias = kSharpenBias;
    settings.divisor = kSharpenDivisor;
    settings.applyChannel2 = 1;
    settings.applyChannel1 = 1;
    settings.applyChannel0 = 1;
}

bool HasSharpenValues(const FilterSettings& settings) {
    for (int i = 0; i < 9; ++i) {
        if (settings.taps[i] != kSharpenTaps[i]) return false;
    }
    // Any nonzero channel flag passes, not only the 1 that SetSharpenValues writes.
    return settings.bias == kSharpenBias && settings.divisor == kSharpenDivisor &&
           settings.applyChannel2 != 0 && settings.applyChannel1 != 0 &&
           settings.applyChannel0 != 0;
}
