// The host window and its window procedure. The filter's messages are sent
// synchronously from inside FilterProc, on this thread, and go to the
// tools' progress bar (job/progress_bar.h).
#include "host/progress_window.h"

#include "contract/host_contract.h"
#include "job/progress_bar.h"

namespace {

const wchar_t kClassName[] = L"LM_FOCUS_filterhost";

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProgressMessage) {
        OnProgressMessage(static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterHostClass() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = HostWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HWND CreateHostWindow(bool topLevel) {
    if (!RegisterHostClass()) return nullptr;
    return CreateWindowExW(0, kClassName, L"filterhost", topLevel ? WS_OVERLAPPEDWINDOW : 0, 0, 0,
                           0, 0, topLevel ? nullptr : HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

void DestroyHostWindow(HWND window) {
    if (window != nullptr) DestroyWindow(window);
}
