// The fast paths of ConvolveRow for the sharpen values (taps 2, -94, 2, -94,
// 488, -94, 2, -94, 2; bias 0; divisor 120; every channel flag set). They give
// the bytes of ConvolveRowLiteral for every input; the dispatcher in
// convolve.cpp picks one by CPU feature, and tests call each one directly.
//
// How the arithmetic fits 16-bit lanes. A row is a byte array in which the
// same channel of the left and right neighbour sits 3 bytes away, so every
// byte i is computed alike, with P, C, N the rows above, at and below:
//   sum  = 488*C[i] + 2*diag - 94*cross
//   diag = P[i-3] + P[i+3] + N[i-3] + N[i+3]
//   cross= P[i] + N[i] + C[i-3] + C[i+3]
// sum is even, and trunc(sum / 120) = trunc(s / 60) with s = sum / 2
// = a - b, where a = 244*C[i] + diag <= 63240 and b = 47*cross <= 47940 both
// fit unsigned 16 bits. A negative s clamps to 0 in the end, so the
// saturating difference d = max(a - b, 0) loses nothing; floor(d / 60) is
// mulhi(d, 34953) >> 5 for every 16-bit d, and packing with unsigned
// saturation clamps to 255. tests/engine prove the stage over every
// reachable (a, b) pair.
//
// The vector loops cover the bytes whose neighbours lie inside the row; the
// first and last pixel (where the edge pixel is its own neighbour) and rows
// too short for a vector go through SharpenBytesScalar. No path reads a byte
// outside the 3 * width bytes of a source row, and none uses the widened
// scratch rows.
#pragma once

#include <cstddef>
#include <cstdint>

// One output row, as ConvolveRow with the sharpen values. width >= 1.
void ConvolveRowSharpenSse2(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                            const uint8_t* nextRow, int32_t width);
// Only on a CPU with AVX2 (CpuHasAvx2()).
void ConvolveRowSharpenAvx2(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                            const uint8_t* nextRow, int32_t width);

// Output bytes [begin, end) of a row, one at a time with 32-bit sums and
// FinishChannel: the edges and short rows of the vector paths.
void SharpenBytesScalar(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                        const uint8_t* nextRow, int32_t width, ptrdiff_t begin, ptrdiff_t end);

// The division and clamp stage of each vector path applied to arrays of
// lane values: out[k] = min(max(a[k] - b[k], 0) / 60, 255). count is a
// multiple of 32. For the exhaustive test of the stage.
void SharpenFinishSse2(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count);
void SharpenFinishAvx2(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count);
