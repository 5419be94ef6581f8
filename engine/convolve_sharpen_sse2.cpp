// The sharpen row in SSE2 (every x86-64 CPU has it): 16 output bytes per
// step, in two halves of eight 16-bit lanes. The arithmetic and why it is
// exact are described in convolve_sharpen.h.
#include <emmintrin.h>

#include "engine/convolve_sharpen.h"

namespace {

// min(max(a - b, 0) / 60, 255) per lane, before the final pack: floor(d / 60)
// is (d * 34953) >> 21 for every 16-bit d.
inline __m128i Finish(__m128i a, __m128i b) {
    const __m128i d = _mm_subs_epu16(a, b);
    return _mm_srli_epi16(_mm_mulhi_epu16(d, _mm_set1_epi16(static_cast<short>(34953))), 5);
}

// The multipliers 244 and 47, hidden from the optimiser: it would otherwise
// turn each pmullw into a longer run of shifts and adds.
struct Weights {
    __m128i centre;  // 244
    __m128i cross;   // 47
};

inline Weights MakeWeights() {
    Weights w = {_mm_set1_epi16(244), _mm_set1_epi16(47)};
    __asm__("" : "+x"(w.centre), "+x"(w.cross));
    return w;
}

// a and b (see convolve_sharpen.h) of eight lanes from the widened bytes.
inline __m128i Half(__m128i pl, __m128i pc, __m128i pr, __m128i cl, __m128i cc, __m128i cr,
                    __m128i nl, __m128i nc, __m128i nr, const Weights& w) {
    const __m128i diag = _mm_add_epi16(_mm_add_epi16(pl, pr), _mm_add_epi16(nl, nr));
    const __m128i cross = _mm_add_epi16(_mm_add_epi16(pc, nc), _mm_add_epi16(cl, cr));
    const __m128i a = _mm_add_epi16(_mm_mullo_epi16(cc, w.centre), diag);
    const __m128i b = _mm_mullo_epi16(cross, w.cross);
    return Finish(a, b);
}

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Bytes 0..7 or 8..15 of v, each widened to a 16-bit lane.
inline __m128i Lo(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// Output bytes i .. i + 15; reads bytes i - 3 .. i + 18 of each row. With
// kAligned, out + i must be a multiple of 16.
template <bool kAligned>
inline void Step(uint8_t* out, const uint8_t* p, const uint8_t* c, const uint8_t* n,
                 ptrdiff_t i, const Weights& w) {
    const __m128i pl = Load(p + i - 3), pc = Load(p + i), pr = Load(p + i + 3);
    const __m128i cl = Load(c + i - 3), cc = Load(c + i), cr = Load(c + i + 3);
    const __m128i nl = Load(n + i - 3), nc = Load(n + i), nr = Load(n + i + 3);
    const __m128i lo = Half(Lo(pl), Lo(pc), Lo(pr), Lo(cl), Lo(cc), Lo(cr), Lo(nl), Lo(nc),
                            Lo(nr), w);
    const __m128i hi = Half(Hi(pl), Hi(pc), Hi(pr), Hi(cl), Hi(cc), Hi(cr), Hi(nl), Hi(nc),
                            Hi(nr), w);
    __m128i* target = reinterpret_cast<__m128i*>(out + i);
    if (kAligned) {
        _mm_store_si128(target, _mm_packus_epi16(lo, hi));
    } else {
        _mm_storeu_si128(target, _mm_packus_epi16(lo, hi));
    }
}

constexpr ptrdiff_t kStep = 16;

}  // namespace

void ConvolveRowSharpenSse2(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                            const uint8_t* nextRow, int32_t width) {
    const ptrdiff_t bytes = 3 * static_cast<ptrdiff_t>(width);  // no 32-bit overflow
    // The vector steps cover bytes 3 .. bytes - 4; they need room for one.
    if (bytes - 6 < kStep) {
        SharpenBytesScalar(outRow, prevRow, curRow, nextRow, width, 0, bytes);
        return;
    }
    const Weights w = MakeWeights();
    const ptrdiff_t last = bytes - 3 - kStep;  // the last step that stays in the row
    // A first step at byte 3, then steps whose stores are 16-byte aligned
    // (the first of them overlaps it by up to 15 bytes), then the last step.
    // Overlapping steps write the same bytes again.
    Step<false>(outRow, prevRow, curRow, nextRow, 3, w);
    const ptrdiff_t firstAligned =
        3 + static_cast<ptrdiff_t>((0 - reinterpret_cast<uintptr_t>(outRow + 3)) & 15);
    for (ptrdiff_t i = firstAligned; i < last; i += kStep) {
        Step<true>(outRow, prevRow, curRow, nextRow, i, w);
    }
    Step<false>(outRow, prevRow, curRow, nextRow, last, w);
    SharpenBytesScalar(outRow, prevRow, curRow, nextRow, width, 0, 3);
    SharpenBytesScalar(outRow, prevRow, curRow, nextRow, width, bytes - 3, bytes);
}

void SharpenFinishSse2(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count) {
    for (size_t k = 0; k < count; k += kStep) {
        const __m128i lo = Finish(Load(reinterpret_cast<const uint8_t*>(a + k)),
                                  Load(reinterpret_cast<const uint8_t*>(b + k)));
        const __m128i hi = Finish(Load(reinterpret_cast<const uint8_t*>(a + k + 8)),
                                  Load(reinterpret_cast<const uint8_t*>(b + k + 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
    }
}
