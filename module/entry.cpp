// The module's face to the host: the attach routine, the title, and the two
// entry points that hand their arguments on. The export ordinals are fixed
// in lm_focus.def; the names carry no decoration (extern "C", x64).
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dialog/options_dialog.h"
#include "engine/run_filter.h"
#include "contract/host_contract.h"

static_assert(std::is_same<HostWindow, HWND>::value,
              "the contract's window handle is the system's HWND");

namespace {
// "シャープ" in Shift-JIS (code page 932) and its terminating zero byte.
constexpr unsigned char kTitle[9] = {0x83, 0x56, 0x83, 0x83, 0x81, 0x5B, 0x83, 0x76, 0x00};
}  // namespace

// Called by the C runtime's entry routine for every loader notification.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    moduleInstance = instance;
    return TRUE;
}

extern "C" int32_t FilterGetTitle(void* /*first*/, char* title, int32_t* third,
                                  int32_t* fourth) {
    std::memcpy(title, kTitle, sizeof(kTitle));
    *third = 1;
    *fourth = 10;
    return 1;
}

extern "C" int32_t FilterProc(HostWindow hostWindow, const ImageInfo* image, RowProcCell storeRow,
                              RowProcCell fetchRow, const char* /*settingsDir*/) {
    return RunFilter(hostWindow, image, storeRow, fetchRow);
}

// Always 1.
extern "C" int32_t FilterOption(HostWindow hostWindow, const char* settingsDir) {
    return ShowOptions(hostWindow, settingsDir);
}

// Each export has exactly the type the host calls it through.
static_assert(std::is_same<decltype(&FilterGetTitle), FilterGetTitleFn>::value, "FilterGetTitle");
static_assert(std::is_same<decltype(&FilterProc), FilterProcFn>::value, "FilterProc");
static_assert(std::is_same<decltype(&FilterOption), FilterOptionFn>::value, "FilterOption");
