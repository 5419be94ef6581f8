// The module's face to the host: the attach routine, the title, and the two
// entry points that hand their arguments on. The export ordinals are fixed
// in lm_focus.def; the names carry no decoration (extern "C", x64).
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "dialog/options_dialog.h"
#include "engine/run_filter.h"
#include "module/host_contract.h"
#include "module/module_instance.h"

HINSTANCE moduleInstance = nullptr;

namespace {
// "シャープ" in Shift-JIS (code page 932) and its terminating zero byte.
constexpr unsigned char kTitle[9] = {0x83, 0x56, 0x83, 0x83, 0x81, 0x5B, 0x83, 0x76, 0x00};
}  // namespace

// Called by the C runtime's entry routine for every loader notification.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    moduleInstance = instance;
    return TRUE;
}

// Writes the nine title bytes to `title` and 1 and 10 to the two integers.
// `first` is ignored.
extern "C" int32_t FilterGetTitle(void* /*first*/, char* title, int32_t* third,
                                  int32_t* fourth) {
    std::memcpy(title, kTitle, sizeof(kTitle));
    *third = 1;
    *fourth = 10;
    return 1;
}

// Runs the sharpen filter over the host's image. settingsDir plays no part.
extern "C" int32_t FilterProc(HWND hostWindow, const ImageInfo* image, RowProcCell storeRow,
                              RowProcCell fetchRow, const char* /*settingsDir*/) {
    return RunFilter(hostWindow, image, storeRow, fetchRow);
}

// Shows the options dialog; always 1.
extern "C" int32_t FilterOption(HWND hostWindow, const char* settingsDir) {
    return ShowOptions(hostWindow, settingsDir);
}
