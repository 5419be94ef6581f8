// What passes between the host application and this filter module.
//
// The host never hands over an image. It passes the image size, one of its
// windows, and two row routines, each through a cell that holds the
// routine's address:
//
//   ImageInfo      host record; only its first two fields are read
//   RowProc        fetch (fill a buffer with a row) or store (take one back)
//   HostWindow     receives the progress messages (WM_USER)
//   kMaxFilterWidth  the widest image the module takes
//
// A pixel row is 3 bytes per pixel, pixels contiguous, first column first.
// The module always passes first column 0, last column width - 1, and -1 as
// the last argument; the routines' results are ignored.
#pragma once

#include <cstdint>

// The host's window handle. Declared, not defined, as <windows.h> declares
// HWND (a pointer to struct HWND__), so that the engine sees nothing of
// Windows; natively it is an opaque value handed to the platform seam.
struct HWND__;
using HostWindow = HWND__*;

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

// The three entry points of the module, as the host calls them (exported by
// ordinal 1, 2 and 3 and by name; module/entry.cpp checks its definitions
// against these).
//   FilterGetTitle  writes the title (Shift-JIS, zero-terminated) to
//                   `title` and 1 and 10 to the two integers; `first` is
//                   ignored
//   FilterProc      runs the filter over the host's image (store cell
//                   first); settingsDir plays no part
//   FilterOption    shows the options dialog; settingsDir ends in its
//                   separator
using FilterGetTitleFn = int32_t (*)(void* first, char* title, int32_t* third, int32_t* fourth);
using FilterProcFn = int32_t (*)(HostWindow hostWindow, const ImageInfo* image,
                                 RowProcCell storeRow, RowProcCell fetchRow,
                                 const char* settingsDir);
using FilterOptionFn = int32_t (*)(HostWindow hostWindow, const char* settingsDir);

// The widest image the module takes: its working block for one run,
// 28 * width + 700 bytes, stays within 2 GiB (engine/run_filter.h checks
// the block's size against it). A host hands nothing wider.
constexpr int32_t kMaxFilterWidth = static_cast<int32_t>((2147483648ull - 700) / 28);

// Progress message codes sent with WM_USER (0x0400).
constexpr uint32_t kProgressMessage = 0x0400;
constexpr uintptr_t kProgressRunning = 3;  // lParam: percent done
constexpr uintptr_t kProgressDone = 0;     // lParam: 0
