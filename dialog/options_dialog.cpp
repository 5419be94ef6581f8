// The options dialog: its procedure, centring, and the load-show-save flow.
#include "dialog/options_dialog.h"

#include "dialog/dialog_ids.h"
#include "contract/filter_settings.h"
#include "settings/settings_file.h"

HINSTANCE moduleInstance = nullptr;

namespace {

// The radio id for a direction: 110 + direction, computed in unsigned
// 32-bit arithmetic so that no value read from a file can overflow. 0 and 1
// give 110 and 111; any other value gives an id outside the pair, and
// CheckRadioButton then clears both radios.
int DirectionRadioId(int32_t direction) {
    return static_cast<int>(static_cast<uint32_t>(IDC_DIRECTION_FIRST) +
                            static_cast<uint32_t>(direction));
}

void InitDialog(HWND dialog) {
    CenterWindow(dialog);
    CheckRadioButton(dialog, IDC_DIRECTION_FIRST, IDC_DIRECTION_LAST,
                     DirectionRadioId(g_filterSettings.direction));
    CheckDlgButton(dialog, IDC_ACHROMATIC, static_cast<UINT>(g_filterSettings.achromatic));
}

void Command(HWND dialog, WORD id) {
    switch (id) {
        case IDOK:
            EndDialog(dialog, 1);
            break;
        case IDCANCEL:
            EndDialog(dialog, 0);
            break;
        case IDC_ACHROMATIC:
            g_filterSettings.achromatic = g_filterSettings.achromatic == 0 ? 1 : 0;
            break;
        case IDC_DIRECTION_FIRST:
        case IDC_DIRECTION_LAST:
            g_filterSettings.direction = id - IDC_DIRECTION_FIRST;
            break;
        default:
            break;
    }
}

}  // namespace

INT_PTR CALLBACK OptionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            InitDialog(dialog);
            break;
        case WM_COMMAND:  // the notification code in the high half is not looked at
            Command(dialog, LOWORD(wParam));
            break;
        case WM_SYSCOMMAND:
            if (LOWORD(wParam) == SC_CLOSE) EndDialog(dialog, 0);
            break;
        default:
            break;
    }
    return 0;
}

void CenterWindow(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    MoveWindow(window, x, y, width, height, TRUE);
}

int32_t ShowOptions(HWND hostWindow, const char* settingsDir) {
    LoadFilterSettings(settingsDir);
    const INT_PTR result =
        DialogBoxParamA(moduleInstance, "reliefdlg", hostWindow, OptionDlgProc, 0);
    if (result != 0) SaveFilterSettings(settingsDir);
    return 1;
}
