// FilterSettings: the module's one parameter record.
//
// Sixteen signed 32-bit fields, 64 bytes, with no padding: the settings file
// stores it byte for byte (little-endian), so the layout below is a file
// format and is checked at compile time.
//
// The nine taps run column by column: left column top to bottom, then the
// centre column, then the right column. The channel flags run from byte 2
// down to byte 0 of a pixel.
#pragma once

#include <cstddef>
#include <cstdint>

struct FilterSettings {
    int32_t taps[9];        //  0..32  3x3 weights, column by column
    int32_t bias;           // 36      added to each channel's quotient
    int32_t divisor;        // 40      0 means no division
    int32_t applyChannel2;  // 44      nonzero: byte 2 takes the filtered value
    int32_t applyChannel1;  // 48      the same for byte 1
    int32_t applyChannel0;  // 52      the same for byte 0
    int32_t direction;      // 56      options dialog: radio choice, 0 or 1
    int32_t achromatic;     // 60      options dialog: check box, 0 or 1
};

static_assert(sizeof(FilterSettings) == 64, "the settings file is 64 bytes");
static_assert(offsetof(FilterSettings, taps) == 0, "record layout");
static_assert(offsetof(FilterSettings, bias) == 36, "record layout");
static_assert(offsetof(FilterSettings, divisor) == 40, "record layout");
static_assert(offsetof(FilterSettings, applyChannel2) == 44, "record layout");
static_assert(offsetof(FilterSettings, applyChannel1) == 48, "record layout");
static_assert(offsetof(FilterSettings, applyChannel0) == 52, "record layout");
static_assert(offsetof(FilterSettings, direction) == 56, "record layout");
static_assert(offsetof(FilterSettings, achromatic) == 60, "record layout");

// The one process-wide record, all zero when the module is loaded. The
// filter run, the settings file and the options dialog all work on it.
extern FilterSettings g_filterSettings;

// The sharpen values: fields 0 to 13, what every filter run uses. The taps
// sum to the divisor, so a flat area passes through unchanged. direction
// and achromatic belong to the options dialog, not to the kernel.
inline constexpr FilterSettings kSharpenSettings = {
    {2, -94, 2, -94, 488, -94, 2, -94, 2},  // taps
    0,                                      // bias
    120,                                    // divisor
    1, 1, 1,                                // every channel filtered
    0, 0,                                   // direction, achromatic: not part of it
};

// Copies fields 0 to 13 of kSharpenSettings (taps, bias, divisor and the
// three channel flags); direction and achromatic are left as they are.
void SetSharpenValues(FilterSettings& settings);

// True when fields 0 to 13 act as the sharpen values: the same taps, bias
// and divisor, and every channel flag nonzero.
bool HasSharpenValues(const FilterSettings& settings);
