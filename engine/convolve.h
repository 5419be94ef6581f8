// ConvolveRow: one output row of the 3x3 integer convolution.
//
// ConvolveRow       the entry the driver calls; picks the fastest exact path
// ConvolveRowLiteral the reference: the arithmetic written out step by step
//
// Arguments (in: read only; out: written; scratch: contents do not matter):
//   outRow   out      width pixels
//   prevRow  in       source row above (3 bytes per pixel, width pixels)
//   curRow   in       source row being computed
//   nextRow  in       source row below
//   extPrev  scratch  at least width + 2 pixels: prevRow with its edge
//   extCur   scratch  pixels repeated on both sides
//   extNext  scratch
//   width    in       pixels, at least 1
//   settings in       fields 0 to 13 are read; direction and achromatic never
//
// Per byte c of a pixel, with P, C, N the widened rows (widened pixel x is the
// left neighbour of source column x):
//   sum = t4*C[x+1] + t0*P[x] + t3*P[x+1] + t6*P[x+2] + t1*C[x] + t7*C[x+2]
//       + t2*N[x] + t5*N[x+1] + t8*N[x+2]
//   then divide by divisor (if nonzero, truncating), add bias, clamp 0..255.
// A zero tap is skipped; the centre tap is always applied. Sums wrap as 32-bit
// two's complement, and INT32_MIN / -1 gives INT32_MIN, so no setting leads to
// undefined behaviour. A byte whose channel flag is 0 keeps curRow's byte.
#pragma once

#include <cstdint>

#include "contract/filter_settings.h"

void ConvolveRow(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                 const uint8_t* nextRow, uint8_t* extPrev, uint8_t* extCur,
                 uint8_t* extNext, int32_t width, const FilterSettings& settings);

// The path ConvolveRow takes for the sharpen values in this process: "AVX2",
// "SSE2", or "literal" in a build without the fast paths (LM_FOCUS_FAST off).
const char* SharpenPathName();

void ConvolveRowLiteral(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                        const uint8_t* nextRow, uint8_t* extPrev, uint8_t* extCur,
                        uint8_t* extNext, int32_t width, const FilterSettings& settings);

// The division, bias and clamp stage for one channel, shared by every path so
// that they cannot disagree on the rounding or the wrap-around.
uint8_t FinishChannel(int32_t sum, const FilterSettings& settings);
