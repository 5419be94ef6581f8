// The bytes the vector loops of the sharpen paths leave out: the first and
// last pixel of a row, where the edge pixel is its own neighbour, and rows
// shorter than one vector. Plain 32-bit sums, finished by FinishChannel.
#include "engine/convolve.h"
#include "engine/convolve_sharpen.h"

void SharpenBytesScalar(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                        const uint8_t* nextRow, int32_t width, ptrdiff_t begin, ptrdiff_t end) {
    const FilterSettings& k = kSharpenSettings;
    const ptrdiff_t bytes = 3 * static_cast<ptrdiff_t>(width);
    for (ptrdiff_t i = begin; i < end; ++i) {
        const ptrdiff_t left = i >= 3 ? i - 3 : i;          // same channel, pixel x - 1
        const ptrdiff_t right = i + 3 < bytes ? i + 3 : i;  // same channel, pixel x + 1
        const int32_t diag = prevRow[left] + prevRow[right] + nextRow[left] + nextRow[right];
        const int32_t cross = prevRow[i] + nextRow[i] + curRow[left] + curRow[right];
        // The kernel is symmetric: tap 4 the centre, 0 a corner, 1 a side.
        const int32_t sum = k.taps[4] * curRow[i] + k.taps[0] * diag + k.taps[1] * cross;
        outRow[i] = FinishChannel(sum, k);
    }
}
