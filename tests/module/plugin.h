// Loads the real LM_FOCUS.dll from the folder of the running program, as a
// host would, and names its entry points' shapes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "module/host_contract.h"

using FilterGetTitleFn = int32_t (*)(void* first, char* title, int32_t* third, int32_t* fourth);
using FilterProcFn = int32_t (*)(HWND hostWindow, const ImageInfo* image, RowProcCell storeRow,
                                 RowProcCell fetchRow, const char* settingsDir);
using FilterOptionFn = int32_t (*)(HWND hostWindow, const char* settingsDir);

// The folder of the running program, with a trailing backslash.
std::string ProgramFolder();

// LoadLibraryA of <program folder>\LM_FOCUS.dll; null when it fails.
HMODULE LoadPlugin();

// Frees the module and reports whether it is really gone from the process,
// so that the next LoadPlugin starts from a freshly loaded module.
bool UnloadPlugin(HMODULE module);

// GetProcAddress by name, cast to the entry point's shape.
template <typename Fn>
Fn PluginEntry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
