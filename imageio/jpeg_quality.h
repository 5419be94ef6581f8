// The quality a JPEG file was written at, estimated from its quantisation
// tables: what a JPEG output is written at when the input's quality is kept.
#pragma once

#include <cstdint>

// `luminance` and `chrominance` are the 64 entries of the tables the first
// and the second component use, in natural (row by row) order, as libjpeg
// holds them after reading the header; `chrominance` null for a grey file.
//
// Tables that are the IJG standard ones scaled for a quality 1..100 (as
// libjpeg's jpeg_set_quality makes them, with or without the 8-bit baseline
// clamp) give that quality. Other tables (cameras', other encoders') give
// the quality whose scaled standard tables have the nearest sum of entries,
// the higher of two equally near. Always 1..100.
int EstimateJpegQuality(const uint16_t* luminance, const uint16_t* chrominance);

