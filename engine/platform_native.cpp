// Platform services of native programs: calloc stands in for the movable
// global memory (a block is never moved, so locking is a no-op), and
// messages go to the program's handler.
#include "engine/platform_native.h"

#include <cstdlib>

#include "engine/platform.h"

namespace {
HostMessageHandler g_handler = nullptr;
}

void SetHostMessageHandler(HostMessageHandler handler) { g_handler = handler; }

void* AllocateLockedBlock(uint64_t bytes) {
    if (bytes > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
    return std::calloc(1, static_cast<size_t>(bytes));
}

void FreeLockedBlock(void* address) { std::free(address); }

void SendHostMessage(HostWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (g_handler != nullptr) g_handler(window, message, wParam, lParam);
}
