// Drives the real modal options dialog without a person. The owner window
// receives WM_ENTERIDLE from the dialog's modal loop once the dialog is up
// and drawn; the script runs then, with the dialog's handle, and ends by
// pressing a button as a user would. A watchdog timer ends any dialog still
// open after a few seconds, so a test can never hang. Every test that shows
// the dialog drives it through these calls (library lm_plugin_driver).
#pragma once

#include <windows.h>

#include <functional>
#include <ostream>
#include <string>

#include "contract/host_contract.h"

using DialogScript = std::function<void(HWND dialog)>;

// Which of the dialog's buttons are marked (BST_CHECKED or BST_UNCHECKED).
struct DialogMarks {
    UINT directionFirst;  // radio 110: direction 0
    UINT directionLast;   // radio 111: direction 1
    UINT achromatic;      // check box 100
    bool operator==(const DialogMarks& o) const {
        return directionFirst == o.directionFirst && directionLast == o.directionLast &&
               achromatic == o.achromatic;
    }
};
std::ostream& operator<<(std::ostream& out, const DialogMarks& marks);
DialogMarks ReadMarks(HWND dialog);

struct DialogRun {
    int32_t result = 0;           // FilterOption's result
    bool scriptRan = false;       // the dialog came up and the script ran
    bool watchdogFired = false;   // the dialog had to be ended by the watchdog
    DialogMarks shown = {};       // the marks as the dialog came up, before the script
};

// A top-level window of the test host at (x, y), shown, 300 x 200.
HWND OpenOwnerWindow(int x, int y);
void CloseOwnerWindow(HWND owner);

// Calls FilterOption(owner, settingsDir) and runs `script` once on the
// dialog; the watchdog ends the dialog after `watchdogMs`.
DialogRun RunOptionsDialog(FilterOptionFn filterOption, HWND owner, const std::string& settingsDir,
                           const DialogScript& script, UINT watchdogMs = 10000);

// What a user does, done to the dialog's own controls.
void ClickButton(HWND dialog, int id);         // BM_CLICK: press and release the mouse
void PressSpaceOn(HWND dialog, int id);        // keyboard: focus the control, press Space
void PressKeyOn(HWND dialog, int id, WPARAM key);  // a key posted to the control (Enter, Escape)
void SendCommand(HWND dialog, int id);         // WM_COMMAND for id, as its notification
void PressCloseBox(HWND dialog);               // WM_SYSCOMMAND SC_CLOSE

// The texts of a window, read through the wide and the ANSI routines.
std::wstring WindowTextW(HWND window);
std::string WindowTextA(HWND window);
