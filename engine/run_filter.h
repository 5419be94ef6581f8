// RunFilter: streams the host's image through the sharpen convolution.
//
//   hostWindow in   receives WM_USER progress messages
//   image      in   width and height (read once, at the start)
//   storeRow   in   cell holding the host's store routine
//   fetchRow   in   cell holding the host's fetch routine
//
// Returns 1 when every row has been stored, 0 when the image size is below
// 1 x 1 or no working block could be had (then nothing is fetched, stored or
// sent). Sets fields 0 to 13 of g_filterSettings to the sharpen values first.
#pragma once

#include <cstdint>

#include "contract/filter_settings.h"
#include "contract/host_contract.h"

int32_t RunFilter(HostWindow hostWindow, const ImageInfo* image, RowProcCell storeRow,
                  RowProcCell fetchRow);

// RunFilter with another row convolution in ConvolveRow's place, same
// signature and contract; everything else is RunFilter's own code. For the
// benchmark's copy floor (the run with a plain row copy instead).
using RowConvolution = void (*)(uint8_t* outRow, const uint8_t* prevRow, const uint8_t* curRow,
                                const uint8_t* nextRow, uint8_t* extPrev, uint8_t* extCur,
                                uint8_t* extNext, int32_t width, const FilterSettings& settings);
int32_t RunFilterWith(HostWindow hostWindow, const ImageInfo* image, RowProcCell storeRow,
                      RowProcCell fetchRow, RowConvolution convolve);

// Working block layout: seven regions of 4*W + 100 bytes, 28*W + 700 in all.
// Computed in 64 bits so that no positive 32-bit width can wrap it.
constexpr uint64_t RegionBytes(int32_t width) { return 4 * static_cast<uint64_t>(width) + 100; }
constexpr uint64_t WorkBlockBytes(int32_t width) { return 7 * RegionBytes(width); }
static_assert(WorkBlockBytes(kMaxFilterWidth) <= 2147483648ull &&
                  WorkBlockBytes(kMaxFilterWidth + 1) > 2147483648ull,
              "kMaxFilterWidth is the widest image whose working block fits 2 GiB");

// Percentage done before row y of `height`, truncated, exact for every height.
constexpr int32_t ProgressPercent(int32_t y, int32_t height) {
    return static_cast<int32_t>(static_cast<int64_t>(y) * 100 / height);
}
