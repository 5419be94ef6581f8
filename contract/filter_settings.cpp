// The process-wide record and the sharpen values in it.
#include "contract/filter_settings.h"

#include <cstring>

FilterSettings g_filterSettings = {};

void SetSharpenValues(FilterSettings& settings) {
    // The copy stops at direction's offset, 56 bytes, which is fourteen 4-byte fields, so it
    // relies on the dialog's fields staying last.
    std::memcpy(&settings, &kSharpenSettings, offsetof(FilterSettings, direction));
}

bool HasSharpenValues(const FilterSettings& settings) {
    const FilterSettings& k = kSharpenSettings;
    for (int i = 0; i < 9; ++i) {
        if (settings.taps[i] != k.taps[i]) return false;
    }
    // A flag of 2 matches as 1 does, since the convolution only tests flags against zero.
    return settings.bias == k.bias && settings.divisor == k.divisor &&
           settings.applyChannel2 != 0 && settings.applyChannel1 != 0 &&
           settings.applyChannel0 != 0;
}
