// Loads the real LM_FOCUS.dll from the folder of the running program, as a
// host would (library lm_plugin_driver, Windows only).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "contract/host_contract.h"

// LoadLibraryA of <program folder>\LM_FOCUS.dll; null when it fails.
HMODULE LoadPlugin();

// Frees the module and reports whether it is really gone from the process,
// so that the next LoadPlugin starts from a freshly loaded module.
bool UnloadPlugin(HMODULE module);

// GetProcAddress by name, cast to the entry point's type (FilterProcFn, ...
// of contract/host_contract.h).
template <typename Fn>
Fn PluginEntry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
