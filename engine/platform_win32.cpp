// Platform services on Windows: movable global memory and SendMessageA.
#include <windows.h>

#include "engine/platform.h"

void* AllocateLockedBlock(uint64_t bytes) {
    // Where size_t has 32 bits, the cast below would otherwise wrap a huge request into a small
    // block that the caller then overruns.
    if (bytes > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    if (handle == nullptr) return nullptr;
    void* address = GlobalLock(handle);
    // The caller sees only null, so a handle that cannot be locked would leak unless freed here.
    if (address == nullptr) GlobalFree(handle);
    return address;
}

void FreeLockedBlock(void* address) {
    GlobalUnlock(GlobalHandle(address));
    GlobalFree(GlobalHandle(address));
}

void SendHostMessage(HostWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    SendMessageA(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}
