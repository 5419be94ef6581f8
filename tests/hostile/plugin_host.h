// The host of the hostile-input and leak tests: the real LM_FOCUS.dll,
// loaded once from beside the test program as a host would, and one shown
// top-level window that counts the progress messages and owns the options
// dialogs (driven through tests/support/dialog_driver.h).
#pragma once

#include <windows.h>

#include <cstdint>

#include "contract/host_contract.h"

struct Plugin {
    HMODULE module = nullptr;
    FilterProcFn filterProc = nullptr;
    FilterOptionFn filterOption = nullptr;
};

// The DLL, loaded once per process; null entries when it cannot be loaded.
const Plugin& ThePlugin();

// What the host's window saw of the progress messages. Counted, not logged,
// so that a run of millions of rows needs no memory for it.
struct ProgressLog {
    int64_t messages = 0;         // WM_USER messages of any kind
    int64_t running = 0;          // wParam 3
    int64_t done = 0;             // wParam 0
    int64_t otherCodes = 0;       // any other wParam
    int64_t lastPercent = -1;
    int64_t minPercent = INT64_MAX;
    int64_t maxPercent = INT64_MIN;
    bool wentBack = false;
    bool doneBeforeEnd = false;   // a running message after the closing one
};

// The host's top-level window, shown; it counts progress into the log set
// with SetProgressLog (none: not counted) and is the dialogs' owner.
HWND TheHostWindow();
void SetProgressLog(ProgressLog* log);

// Prints the message and ends the process at once with exit code 3: for a
// host routine that must never be reached (touching memory there could
// exhaust the machine).
[[noreturn]] void FailFast(const char* message);
