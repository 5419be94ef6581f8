// Finding and loading LM_FOCUS.dll beside the test program.
#include "tests/module/plugin.h"

// Builds the DLL's path from the running program's own, so the current folder does not matter.
std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

HMODULE LoadPlugin() { return LoadLibraryA((ProgramFolder() + "LM_FOCUS.dll").c_str()); }

bool UnloadPlugin(HMODULE module) {
    if (module == nullptr) return true;
    FreeLibrary(module);
    // FreeLibrary drops one reference; the module stays while others remain.
    return GetModuleHandleA("LM_FOCUS.dll") == nullptr;
}
