// The owner window, the idle hook and the watchdog behind RunOptionsDialog.
#include "tests/support/dialog_driver.h"

namespace {

const DialogScript* g_script = nullptr;
DialogRun* g_run = nullptr;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX && g_run != nullptr &&
        !g_run->scriptRan) {
        g_run->scriptRan = true;  // first: the script itself makes the loop idle again
        const HWND dialog = reinterpret_cast<HWND>(lParam);
        g_run->shown = ReadMarks(dialog);
        (*g_script)(dialog);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

BOOL CALLBACK EndDialogsOfThread(HWND window, LPARAM) {
    char className[16] = {};
    GetClassNameA(window, className, sizeof(className));
    if (std::string(className) == "#32770") EndDialog(window, 0);
    return TRUE;
}

void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD) {
    if (g_run != nullptr) g_run->watchdogFired = true;
    EnumThreadWindows(GetCurrentThreadId(), EndDialogsOfThread, 0);
}

}  // namespace

HWND OpenOwnerWindow(int x, int y) {
    static ATOM atom = [] {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = OwnerProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "LmFocusTestOwner";
        return RegisterClassA(&windowClass);
    }();
    (void)atom;
    HWND owner = CreateWindowExA(0, "LmFocusTestOwner", "host", WS_OVERLAPPEDWINDOW, x, y, 300,
                                 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(owner, SW_SHOWNOACTIVATE);
    return owner;
}

void CloseOwnerWindow(HWND owner) { DestroyWindow(owner); }

DialogRun RunOptionsDialog(FilterOptionFn filterOption, HWND owner, const std::string& settingsDir,
                           const DialogScript& script, UINT watchdogMs) {
    DialogRun run;
    g_script = &script;
    g_run = &run;
    const UINT_PTR timer = SetTimer(nullptr, 0, watchdogMs, Watchdog);
    run.result = filterOption(owner, settingsDir.c_str());
    KillTimer(nullptr, timer);
    g_run = nullptr;
    g_script = nullptr;
    return run;
}

void ClickButton(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void PressSpaceOn(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    SetFocus(control);
    SendMessageA(control, WM_KEYDOWN, VK_SPACE, 0x00390001);
    SendMessageA(control, WM_KEYUP, VK_SPACE, 0xC0390001);
}

void PressKeyOn(HWND dialog, int id, WPARAM key) {
    const LPARAM scanCode = key == VK_RETURN ? 0x001C0001 : 0x00010001;  // Enter, else Escape
    PostMessageA(GetDlgItem(dialog, id), WM_KEYDOWN, key, scanCode);
}

void SendCommand(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void PressCloseBox(HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

std::ostream& operator<<(std::ostream& out, const DialogMarks& marks) {
    return out << "{110:" << marks.directionFirst << " 111:" << marks.directionLast
               << " 100:" << marks.achromatic << "}";
}

DialogMarks ReadMarks(HWND dialog) {
    // The ids as the dialog's design gives them, written out: the tests do
    // not take them from the module's own header.
    return {IsDlgButtonChecked(dialog, 110), IsDlgButtonChecked(dialog, 111),
            IsDlgButtonChecked(dialog, 100)};
}

std::wstring WindowTextW(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

std::string WindowTextA(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, 256);
    return text;
}
