// Windows builds: a real message-only window whose window procedure records
// the progress messages that SendMessageA delivers.
#include <windows.h>

#include "tests/support/recording_host.h"

namespace {
// Receives progress messages through a real window and passes them to RecordMessage, which writes
// to g_testHost. Other messages must reach DefWindowProcA, since window creation itself depends on
// its answers.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        RecordMessage(message, wParam, lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

HostWindow OpenRecordingWindow() {
    // A static initialiser runs once, so opening a second window does not register the class name
    // again, which would fail.
    static ATOM atom = [] {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "LmFocusTestHost";
        return RegisterClassA(&windowClass);
    }();
    (void)atom;
    return CreateWindowExA(0, "LmFocusTestHost", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

void CloseRecordingWindow(HostWindow window) { DestroyWindow(window); }
