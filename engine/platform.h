// The few platform services the engine uses. One implementation per
// platform: platform_win32.cpp (the real kernel and window calls) and
// platform_stub.cpp (native builds; observable and failable by tests).
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/host_contract.h"

// Allocates a movable, zero-filled block of `bytes` and locks it. Returns its
// address, or null when the block cannot be had or cannot be locked (a block
// that was allocated but not locked is freed again first).
void* AllocateLockedBlock(uint64_t bytes);

// Unlocks and frees a block from AllocateLockedBlock, found by its address.
void FreeLockedBlock(void* address);

// Sends a message to the host's window synchronously; the result is ignored.
void SendHostMessage(HostWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
