// ConvolveRow: the entry the driver calls. Every path it may choose gives the
// bytes of ConvolveRowLiteral.
#include "engine/convolve.h"

void ConvolveRow(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                 const uint8_t* nextRow, uint8_t* extPrev, uint8_t* extCur,
                 uint8_t* extNext, int32_t width, const FilterSettings& settings) {
    ConvolveRowLiteral(outRow, prevRow, curRow, nextRow, extPrev, extCur, extNext, width,
                       settings);
}
