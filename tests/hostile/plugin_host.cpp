// The hostile tests' host: the DLL loaded once, and the host window, whose
// procedure counts progress and hands everything else to the dialog
// driver's owner window procedure.
#include "tests/hostile/plugin_host.h"

#include <cstdio>

#include "tests/support/dialog_driver.h"
#include "tests/support/plugin.h"

namespace {

ProgressLog* g_progress = nullptr;

void RecordProgress(WPARAM code, LPARAM percent) {
    ProgressLog& log = *g_progress;
    ++log.messages;
    if (code == kProgressRunning) {
        ++log.running;
        if (log.done > 0) log.doneBeforeEnd = true;
        const int64_t value = static_cast<int64_t>(percent);
        if (value < log.lastPercent) log.wentBack = true;
        log.lastPercent = value;
        if (value < log.minPercent) log.minPercent = value;
        if (value > log.maxPercent) log.maxPercent = value;
    } else if (code == kProgressDone && percent == 0) {
        ++log.done;
    } else {
        ++log.otherCodes;
    }
}

// Progress goes to the host window's own procedure; the dialog's idle
// notifications go on to the owner window's, which runs the dialog script.
WNDPROC g_ownerProc = nullptr;
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER && g_progress != nullptr) {
        RecordProgress(wParam, lParam);
        return 0;
    }
    return CallWindowProcA(g_ownerProc, window, message, wParam, lParam);
}

}  // namespace

const Plugin& ThePlugin() {
    static const Plugin plugin = [] {
        Plugin p;
        p.module = LoadPlugin();
        if (p.module != nullptr) {
            p.filterProc = PluginEntry<FilterProcFn>(p.module, "FilterProc");
            p.filterOption = PluginEntry<FilterOptionFn>(p.module, "FilterOption");
        }
        return p;
    }();
    return plugin;
}

HWND TheHostWindow() {
    static HWND window = [] {
        HWND w = OpenOwnerWindow(40, 40);
        g_ownerProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostProc)));
        return w;
    }();
    return window;
}

void SetProgressLog(ProgressLog* log) { g_progress = log; }

void FailFast(const char* message) {
    std::fprintf(stderr, "FATAL: %s\n", message);
    std::fflush(stderr);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    ExitProcess(3);
}
