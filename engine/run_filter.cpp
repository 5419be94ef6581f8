// The row-streaming driver. Only three source rows and their widened copies
// exist at a time, in one block sized from the width; the image's height
// never affects memory.
#include "engine/run_filter.h"

#include <cstring>

#include "engine/convolve.h"
#include "contract/filter_settings.h"
#include "engine/platform.h"

namespace {

// The seven regions of the working block, in block order.
struct WorkBlock {
    uint8_t* prevRow;  // source row y - 1 (row 0 while y = 0)
    uint8_t* curRow;   // source row y
    uint8_t* nextRow;  // source row y + 1 (the last row while y = H - 1)
    uint8_t* extPrev;  // widened rows: scratch of ConvolveRow
    uint8_t* extCur;
    uint8_t* extNext;
    uint8_t* outRow;   // output row y
};

WorkBlock SplitBlock(uint8_t* base, int32_t width) {
    const uint64_t region = RegionBytes(width);
    uint8_t* r[7];
    for (int k = 0; k < 7; ++k) r[k] = base + k * region;
    return WorkBlock{r[0], r[1], r[2], r[3], r[4], r[5], r[6]};
}

// Calls the routine in `cell` as it is now: the host may swap it mid-run.
void CallRow(RowProcCell cell, int32_t row, int32_t width, uint8_t* pixels) {
    RowProc routine = *static_cast<RowProc const volatile*>(cell);
    routine(row, 0, width - 1, pixels, -1);
}

int32_t ClampRow(int64_t y, int32_t height) {
    if (y < 0) return 0;
    if (y > height - 1) return height - 1;
    return static_cast<int32_t>(y);
}

}  // namespace

int32_t RunFilter(HostWindow hostWindow, const ImageInfo* image, RowProcCell storeRow,
                  RowProcCell fetchRow) {
    return RunFilterWith(hostWindow, image, storeRow, fetchRow, ConvolveRow);
}

int32_t RunFilterWith(HostWindow hostWindow, const ImageInfo* image, RowProcCell storeRow,
                      RowProcCell fetchRow, RowConvolution convolve) {
    SetSharpenValues(g_filterSettings);

    // Read once: a host that changed the size mid-run must not make the loop
    // outgrow the block it sized.
    const int32_t width = image->width;
    const int32_t height = image->height;
    if (width < 1 || height < 1) return 0;

    void* base = AllocateLockedBlock(WorkBlockBytes(width));
    if (base == nullptr) return 0;
    const WorkBlock block = SplitBlock(static_cast<uint8_t*>(base), width);
    const size_t rowBytes = 3 * static_cast<size_t>(width);

    CallRow(fetchRow, ClampRow(-1, height), width, block.prevRow);
    for (int32_t y = 0; y < height; ++y) {
        if (y % 5 == 0) {
            SendHostMessage(hostWindow, kProgressMessage, kProgressRunning,
                            ProgressPercent(y, height));
        }
        CallRow(fetchRow, ClampRow(y, height), width, block.curRow);
        CallRow(fetchRow, ClampRow(static_cast<int64_t>(y) + 1, height), width, block.nextRow);
        convolve(block.outRow, block.prevRow, block.curRow, block.nextRow, block.extPrev,
                 block.extCur, block.extNext, width, g_filterSettings);
        std::memcpy(block.prevRow, block.curRow, rowBytes);
        CallRow(storeRow, y, width, block.outRow);
    }

    FreeLockedBlock(base);
    SendHostMessage(hostWindow, kProgressMessage, kProgressDone, 0);
    return 1;
}
