// ConvolveRow: the entry the driver calls. Every path it may choose gives the
// bytes of ConvolveRowLiteral.
//
// The sharpen values (what every filter run uses) go to the fastest vector
// path the CPU runs, chosen once per process. Any other settings go to the
// literal path: no filter run produces them, so a fast general path would
// buy the product nothing. LM_FOCUS_FAST is set by engine/CMakeLists.txt
// from the option of the same name: 0 sends every call down the literal
// path, for comparing the library with and without the fast one.
#include "engine/convolve.h"

#include "engine/convolve_sharpen.h"
#include "engine/cpu_features.h"

namespace {

using SharpenRow = void (*)(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                            const uint8_t* nextRow, int32_t width);

SharpenRow PickSharpenRow() {
    return CpuHasAvx2() ? ConvolveRowSharpenAvx2 : ConvolveRowSharpenSse2;
}

}  // namespace

const char* SharpenPathName() {
    if (!LM_FOCUS_FAST) return "literal";
    return PickSharpenRow() == ConvolveRowSharpenAvx2 ? "AVX2" : "SSE2";
}

void ConvolveRow(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                 const uint8_t* nextRow, uint8_t* extPrev, uint8_t* extCur,
                 uint8_t* extNext, int32_t width, const FilterSettings& settings) {
    if (LM_FOCUS_FAST && HasSharpenValues(settings)) {
        static const SharpenRow sharpenRow = PickSharpenRow();
        sharpenRow(outRow, prevRow, curRow, nextRow, width);
        return;
    }
    ConvolveRowLiteral(outRow, prevRow, curRow, nextRow, extPrev, extCur, extNext, width,
                       settings);
}
