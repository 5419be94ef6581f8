// What passes between the host application and this filter module.
//
// The host never hands over an image. It passes the image size, one of its
// windows, and two row routines, each through a cell that holds the
// routine's address:
//
//   ImageInfo      host record; only its first two fields are read
//   RowProc        fetch (fill a buffer with a row) or store (take one back)
//   HostWindow     receives the progress messages (WM_USER)
//
// A pixel row is 3 bytes per pixel, pixels contiguous, first column first.
// The module always passes first column 0, last column width - 1, and -1 as
// the last argument; the routines' results are ignored.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
using HostWindow = HWND;
#else
using HostWindow = void*;  // native builds: an opaque value handed to the seam
#endif

struct ImageInfo {
    int32_t width;   // pixels per row
    int32_t height;  // rows
    // The host's record may go on; nothing past these two fields is read.
};

// row, first column, last column (inclusive), pixel row, extra value (-1).
// Windows x64 has a single calling convention, so no annotation is needed.
using RowProc = int32_t (*)(int32_t row, int32_t firstColumn, int32_t lastColumn,
                            uint8_t* pixels, int32_t extra);

// The host passes each routine as the address of a cell holding it. The cell
// is read afresh at every call, so a host may swap the routine mid-run.
using RowProcCell = RowProc const*;

// Progress message codes sent with WM_USER (0x0400).
constexpr uint32_t kProgressMessage = 0x0400;
constexpr uintptr_t kProgressRunning = 3;  // lParam: percent done
constexpr uintptr_t kProgressDone = 0;     // lParam: 0
