// Finding and loading LM_FOCUS.dll beside the test program.
#include "tests/support/plugin.h"

#include "tests/support/files.h"

HMODULE LoadPlugin() { return LoadLibraryA((ProgramFolder() + "LM_FOCUS.dll").c_str()); }

bool UnloadPlugin(HMODULE module) {
    if (module == nullptr) return true;
    FreeLibrary(module);
    return GetModuleHandleA("LM_FOCUS.dll") == nullptr;
}
