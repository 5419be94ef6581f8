// Platform services for native tests: calloc stands in for the movable
// global memory, with the failures and counters of platform_stub.h, and
// messages go to a test's callback.
#include <cstdlib>

#include "engine/platform.h"
#include "engine/platform_stub.h"

namespace {
StubPlatform g_stub = {};
}

StubPlatform& Stub() { return g_stub; }

void ResetStubPlatform() { g_stub = StubPlatform{}; }

void* AllocateLockedBlock(uint64_t bytes) {
    g_stub.lastRequest = bytes;
    if (g_stub.failAllocate || bytes > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
    void* block = std::calloc(1, static_cast<size_t>(bytes));
    if (block == nullptr) return nullptr;
    ++g_stub.allocations;
    ++g_stub.liveBlocks;
    if (g_stub.failLock) {
        FreeLockedBlock(block);
        return nullptr;
    }
    return block;
}

void FreeLockedBlock(void* address) {
    std::free(address);
    ++g_stub.frees;
    --g_stub.liveBlocks;
}

void SendHostMessage(HostWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (g_stub.onMessage != nullptr) g_stub.onMessage(window, message, wParam, lParam);
}
