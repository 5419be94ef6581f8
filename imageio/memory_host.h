// The host side of a filter run, in memory: one image served through the
// host's row routines (fetch and store), each reached through a cell as the
// host contract has it.
//
// Fetches and stores work on the same image: the filter never fetches a row
// after storing its output, so the image is held once, with no copy.
#pragma once

#include <cstdint>

#include "module/host_contract.h"

// Points the row routines at an image of packed 24-bit rows.
void ServeImage(uint8_t* rgb, int32_t width, int32_t height);

// The cells to hand to the filter (store cell first in FilterProc).
extern RowProc g_fetchRowCell;
extern RowProc g_storeRowCell;

// The routines themselves. A request outside the image (row, or columns not
// within 0 .. width - 1, first after last, or no buffer) is refused with 0
// and touches nothing; otherwise the pixels are copied and the result is 1.
int32_t MemoryFetchRow(int32_t row, int32_t firstColumn, int32_t lastColumn, uint8_t* pixels,
                       int32_t extra);
int32_t MemoryStoreRow(int32_t row, int32_t firstColumn, int32_t lastColumn, uint8_t* pixels,
                       int32_t extra);

// Requests refused since the last ServeImage (none from a sound filter).
int64_t RefusedRowRequests();
