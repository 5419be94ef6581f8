// A small test host for the hostile-input and leak tests: it loads the real
// LM_FOCUS.dll from beside the test program, as a host would, owns a window
// that receives the progress messages and the options dialog, closes that
// dialog by itself, and lists and writes the files of scratch folders.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "module/host_contract.h"
#include "tests/module/plugin.h"

struct Plugin {
    HMODULE module = nullptr;
    FilterProcFn filterProc = nullptr;
    FilterOptionFn filterOption = nullptr;
};

// The DLL, loaded once per process; null entries when it cannot be loaded.
const Plugin& ThePlugin();

// What the host's window saw of the progress messages.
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

// The host's top-level window, shown; it records progress into the log set
// with SetProgressLog and owns the dialogs of RunOptions.
HWND TheHostWindow();
void SetProgressLog(ProgressLog* log);

// The dialog as it came up, and how it ended.
struct DialogSeen {
    bool appeared = false;
    bool radioUp = false;       // 110: direction 0
    bool radioDown = false;     // 111: direction 1
    bool achromatic = false;    // check box 100
    bool watchdogFired = false;
    int32_t result = 0;         // FilterOption's result
};

// Calls FilterOption(TheHostWindow(), settingsDir). Once the dialog is up its
// buttons' states are read, `before` runs (clicks, if any), then the button
// `endWith` (IDOK or IDCANCEL) is pressed. A watchdog ends a dialog still up
// after ten seconds.
DialogSeen RunOptions(const std::string& settingsDir, int endWith,
                      const std::function<void(HWND dialog)>& before = nullptr);

// Sends the dialog the WM_COMMAND a click on control `id` makes.
void ClickControl(HWND dialog, int id);

// Scratch folders: a fresh folder under the temporary folder, with a
// trailing backslash, removed with everything in it by RemoveFolder.
std::string MakeFolder(const std::string& name);
void RemoveFolder(const std::string& path);

// Names in a folder (files and folders, without "." and "..").
std::set<std::string> Listing(const std::string& folder);

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The file's bytes; `exists` false when it cannot be opened.
std::vector<uint8_t> ReadBytes(const std::string& path, bool* exists = nullptr);

// Prints the message and ends the process at once with exit code 3: for a
// host routine that must never be reached (touching memory there could
// exhaust the machine).
[[noreturn]] void FailFast(const char* message);
