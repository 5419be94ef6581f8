// The options dialog behind FilterOption: load the settings file, show the
// modal "reliefdlg" dialog owned by the host's window, save on a nonzero
// result. The dialog edits g_filterSettings in place (direction and
// achromatic); it keeps no copy of its own.
#pragma once

#include <windows.h>

#include <cstdint>

// The module's own instance handle, where the dialog template is found.
// Assigned by the module's attach routine (module/entry.cpp) on every loader
// notification.
extern HINSTANCE moduleInstance;

// Always returns 1. A dialog that cannot be created yields -1 from the
// dialog service, which is nonzero, so the record as loaded is saved.
int32_t ShowOptions(HWND hostWindow, const char* settingsDir);

// Returns 0 for every message, WM_INITDIALOG included, so the dialog
// manager's own handling follows each one.
INT_PTR CALLBACK OptionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Centres the window on the primary screen (not on its owner), keeping its size.
void CenterWindow(HWND window);
