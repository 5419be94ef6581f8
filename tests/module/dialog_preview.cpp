// dialog_preview.exe RECT_FILE DONE_FILE: opens the options dialog of the
// real LM_FOCUS.dll (first use, in a fresh settings folder) for
// scripts/dialog-screenshot.sh. Once the dialog is drawn it writes the
// dialog's screen rectangle "left top width height" to RECT_FILE, then waits
// (60 seconds at most) until DONE_FILE exists and presses Cancel.
#include <windows.h>

#include <cstdio>

#include "tests/support/dialog_driver.h"
#include "tests/support/files.h"
#include "tests/support/plugin.h"

namespace {

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dialog_preview RECT_FILE DONE_FILE\n");
        return 2;
    }
    HMODULE module = LoadPlugin();
    auto filterOption = PluginEntry<FilterOptionFn>(module, "FilterOption");
    if (filterOption == nullptr) {
        std::fprintf(stderr, "dialog_preview: cannot load LM_FOCUS.dll\n");
        return 1;
    }
    const TempFolder folder;
    HWND owner = OpenOwnerWindow(40, 40);
    bool written = false;
    const DialogRun run = RunOptionsDialog(filterOption, owner, folder.Path(), [&](HWND dialog) {
        PumpFor(500);  // let every pending paint and X event through
        RECT rect;
        GetWindowRect(dialog, &rect);
        if (FILE* out = std::fopen(argv[1], "w")) {
            std::fprintf(out, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                         rect.bottom - rect.top);
            std::fclose(out);
            written = true;
        }
        for (int waited = 0; waited < 60000 && written && !Exists(argv[2]); waited += 50) {
            PumpFor(50);
        }
        ClickButton(dialog, IDCANCEL);
    }, 90000);
    CloseOwnerWindow(owner);
    return run.scriptRan && written ? 0 : 1;
}
