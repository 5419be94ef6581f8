// The sharpen row in AVX2: 32 output bytes per step. The values a and b and
// why they give the exact bytes are described in convolve_sharpen.h; this
// path forms them with vpmaddubsw, which widens two interleaved source bytes,
// weighs them and adds them in one instruction:
//   a = (C, P[i-3]) . (122, 1) + (C, P[i+3]) . (122, 1) + (N[i-3], N[i+3]) . (1, 1)
//   b = (P[i], C[i-3]) . (47, 47) + (N[i], C[i+3]) . (47, 47)
// No pair sum exceeds 255 * 123 = 31,365, so none saturates; a <= 63,240 and
// b <= 47,940 are then the same a and b as in the SSE2 path.
//
// Interleaving (unpack) works within each 128-bit half, and so does the final
// pack, so the two put the bytes back in order without a permute.
//
// Only the functions below are compiled for AVX2 (target attribute), so the
// rest of the library stays baseline x86-64 and loads on any x86-64 CPU; the
// dispatcher calls in here only when CpuHasAvx2().
#include <immintrin.h>

#include "engine/convolve_sharpen.h"

#define LM_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace {

// The byte weights of the pairs, and the reciprocal of 60.
struct Constants {
    __m256i centreAndDiagonal;  // bytes 122, 1, 122, 1, ...
    __m256i diagonals;          // bytes 1, 1, ...
    __m256i cross;              // bytes 47, 47, ...
    __m256i reciprocal;         // 16-bit 34953: floor(d / 60) = (d * 34953) >> 21
};

LM_AVX2 Constants MakeConstants() {
    return Constants{_mm256_set1_epi16(0x017A), _mm256_set1_epi16(0x0101),
                     _mm256_set1_epi16(0x2F2F), _mm256_set1_epi16(static_cast<short>(34953))};
}

// min(max(a - b, 0) / 60, 255) per 16-bit lane, before the final pack.
LM_AVX2 __m256i Finish(__m256i a, __m256i b, __m256i reciprocal) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_subs_epu16(a, b), reciprocal), 5);
}

LM_AVX2 __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Sixteen 16-bit lanes at p.
LM_AVX2 __m256i Lanes(const uint16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Interleaves bytes 0..7 and 16..23 (low) or 8..15 and 24..31 (high) of x
// and y: x0 y0 x1 y1 ...
template <bool kHigh>
LM_AVX2 __m256i Pair(__m256i x, __m256i y) {
    return kHigh ? _mm256_unpackhi_epi8(x, y) : _mm256_unpacklo_epi8(x, y);
}

// The 16-bit lanes of one half (bytes 0..7 and 16..23, or 8..15 and 24..31,
// of the step), from the unpacked pairs.
template <bool kHigh>
LM_AVX2 __m256i Half(__m256i c, __m256i pl, __m256i pc, __m256i pr, __m256i cl, __m256i cr,
                     __m256i nl, __m256i nc, __m256i nr, const Constants& k) {
    const __m256i a = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_maddubs_epi16(Pair<kHigh>(c, pl), k.centreAndDiagonal),
                         _mm256_maddubs_epi16(Pair<kHigh>(c, pr), k.centreAndDiagonal)),
        _mm256_maddubs_epi16(Pair<kHigh>(nl, nr), k.diagonals));
    const __m256i b = _mm256_add_epi16(_mm256_maddubs_epi16(Pair<kHigh>(pc, cl), k.cross),
                                       _mm256_maddubs_epi16(Pair<kHigh>(nc, cr), k.cross));
    return Finish(a, b, k.reciprocal);
}

// Output bytes i .. i + 31; reads bytes i - 3 .. i + 34 of each row. With
// kAligned, out + i must be a multiple of 32 (a store split across two cache
// lines costs the step about a seventh of its time).
template <bool kAligned>
LM_AVX2 void Step(uint8_t* out, const uint8_t* p, const uint8_t* c, const uint8_t* n,
                  ptrdiff_t i, const Constants& k) {
    const __m256i cc = Load(c + i), cl = Load(c + i - 3), cr = Load(c + i + 3);
    const __m256i pl = Load(p + i - 3), pc = Load(p + i), pr = Load(p + i + 3);
    const __m256i nl = Load(n + i - 3), nc = Load(n + i), nr = Load(n + i + 3);
    const __m256i lo = Half<false>(cc, pl, pc, pr, cl, cr, nl, nc, nr, k);
    const __m256i hi = Half<true>(cc, pl, pc, pr, cl, cr, nl, nc, nr, k);
    __m256i* target = reinterpret_cast<__m256i*>(out + i);
    if (kAligned) {
        _mm256_store_si256(target, _mm256_packus_epi16(lo, hi));
    } else {
        _mm256_storeu_si256(target, _mm256_packus_epi16(lo, hi));
    }
}

constexpr ptrdiff_t kStep = 32;

}  // namespace

__attribute__((target("avx2"))) void ConvolveRowSharpenAvx2(uint8_t* outRow,
                                                            const uint8_t* prevRow,
                                                            const uint8_t* curRow,
                                                            const uint8_t* nextRow,
                                                            int32_t width) {
    const ptrdiff_t bytes = 3 * static_cast<ptrdiff_t>(width);  // no 32-bit overflow
    // The vector steps cover bytes 3 .. bytes - 4; they need room for one.
    if (bytes - 6 < kStep) {
        ConvolveRowSharpenSse2(outRow, prevRow, curRow, nextRow, width);
        return;
    }
    const Constants k = MakeConstants();
    const ptrdiff_t last = bytes - 3 - kStep;  // the last step that stays in the row
    // A first step at byte 3, then steps whose stores are 32-byte aligned
    // (the first of them overlaps it by up to 31 bytes), then the last step.
    // Overlapping steps write the same bytes again.
    Step<false>(outRow, prevRow, curRow, nextRow, 3, k);
    const ptrdiff_t firstAligned =
        3 + static_cast<ptrdiff_t>((0 - reinterpret_cast<uintptr_t>(outRow + 3)) & 31);
    // Two steps per round: only a speed choice (measured by scripts/bench.sh
    // on the build machine of the README's Performance table); each round is
    // whole steps, so the bytes do not depend on it.
#pragma GCC unroll 2
    for (ptrdiff_t i = firstAligned; i < last; i += kStep) {
        Step<true>(outRow, prevRow, curRow, nextRow, i, k);
    }
    Step<false>(outRow, prevRow, curRow, nextRow, last, k);
    SharpenBytesScalar(outRow, prevRow, curRow, nextRow, width, 0, 3);
    SharpenBytesScalar(outRow, prevRow, curRow, nextRow, width, bytes - 3, bytes);
}

__attribute__((target("avx2"))) void SharpenFinishAvx2(const uint16_t* a, const uint16_t* b,
                                                       uint8_t* out, size_t count) {
    const Constants k = MakeConstants();
    for (size_t j = 0; j < count; j += kStep) {
        // Lanes 0..15 and 16..31 of the arrays, packed back in order.
        const __m256i lo = Finish(Lanes(a + j), Lanes(b + j), k.reciprocal);
        const __m256i hi = Finish(Lanes(a + j + 16), Lanes(b + j + 16), k.reciprocal);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), packed);
    }
}
