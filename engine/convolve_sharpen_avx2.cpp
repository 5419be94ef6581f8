// The sharpen row in AVX2: 32 output bytes per step, in two halves of
// sixteen 16-bit lanes. The arithmetic and why it is exact are described in
// convolve_sharpen.h; it is the SSE2 path's, twice as wide.
//
// Only the functions below are compiled for AVX2 (target attribute), so the
// rest of the library stays baseline x86-64 and loads on any x86-64 CPU; the
// dispatcher calls in here only when CpuHasAvx2().
#include <immintrin.h>

#include "engine/convolve_sharpen.h"

#define LM_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace {

// min(max(a - b, 0) / 60, 255) per lane, before the final pack.
LM_AVX2 __m256i Finish(__m256i a, __m256i b) {
    const __m256i d = _mm256_subs_epu16(a, b);
    return _mm256_srli_epi16(
        _mm256_mulhi_epu16(d, _mm256_set1_epi16(static_cast<short>(34953))), 5);
}

// 16 bytes at p, each widened to a 16-bit lane, in order.
LM_AVX2 __m256i Widen(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// 16 ready 16-bit lanes at p.
LM_AVX2 __m256i Lanes(const uint16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The lanes of output bytes i .. i + 15, before the pack.
LM_AVX2 __m256i Half(const uint8_t* p, const uint8_t* c, const uint8_t* n, int32_t i) {
    const __m256i diag = _mm256_add_epi16(_mm256_add_epi16(Widen(p + i - 3), Widen(p + i + 3)),
                                          _mm256_add_epi16(Widen(n + i - 3), Widen(n + i + 3)));
    const __m256i cross = _mm256_add_epi16(_mm256_add_epi16(Widen(p + i), Widen(n + i)),
                                           _mm256_add_epi16(Widen(c + i - 3), Widen(c + i + 3)));
    const __m256i a = _mm256_add_epi16(_mm256_mullo_epi16(Widen(c + i), _mm256_set1_epi16(244)),
                                       diag);
    const __m256i b = _mm256_mullo_epi16(cross, _mm256_set1_epi16(47));
    return Finish(a, b);
}

// Packs two halves of 16 lanes into 32 bytes in order (the pack works per
// 128-bit lane, the permute puts the quarters back).
LM_AVX2 void Store(uint8_t* out, __m256i lo, __m256i hi) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
}

// Output bytes i .. i + 31; reads bytes i - 3 .. i + 34 of each row.
LM_AVX2 void Step(uint8_t* out, const uint8_t* p, const uint8_t* c, const uint8_t* n,
                  int32_t i) {
    Store(out + i, Half(p, c, n, i), Half(p, c, n, i + 16));
}

constexpr int32_t kStep = 32;

}  // namespace

__attribute__((target("avx2"))) void ConvolveRowSharpenAvx2(uint8_t* outRow,
                                                            const uint8_t* prevRow,
                                                            const uint8_t* curRow,
                                                            const uint8_t* nextRow,
                                                            int32_t width) {
    const int32_t bytes = 3 * width;
    // The vector steps cover bytes 3 .. bytes - 4; they need room for one.
    if (bytes - 6 < kStep) {
        ConvolveRowSharpenSse2(outRow, prevRow, curRow, nextRow, width);
        return;
    }
    const int32_t last = bytes - 3 - kStep;  // the last step that stays in the row
    for (int32_t i = 3; i < last; i += kStep) Step(outRow, prevRow, curRow, nextRow, i);
    Step(outRow, prevRow, curRow, nextRow, last);  // may overlap the one before
    SharpenBytesScalar(outRow, prevRow, curRow, nextRow, width, 0, 3);
    SharpenBytesScalar(outRow, prevRow, curRow, nextRow, width, bytes - 3, bytes);
}

__attribute__((target("avx2"))) void SharpenFinishAvx2(const uint16_t* a, const uint16_t* b,
                                                       uint8_t* out, size_t count) {
    for (size_t k = 0; k < count; k += kStep) {
        Store(out + k, Finish(Lanes(a + k), Lanes(b + k)),
              Finish(Lanes(a + k + 16), Lanes(b + k + 16)));
    }
}
