// The few platform services the engine uses. The engine library holds no
// implementation; the program links one of (engine/CMakeLists.txt):
//   platform_win32.cpp   the real kernel and window calls (LM_FOCUS.dll)
//   platform_native.cpp  native programs: calloc, messages to a handler
//   platform_stub.cpp    native tests: failable and counted (platform_stub.h)
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/host_contract.h"

// Allocates a movable, zero-filled block of `bytes` and locks it. Returns its
// address, or null when the block cannot be had or cannot be locked (a block
// that was allocated but not locked is freed again first).
void* AllocateLockedBlock(uint64_t bytes);

// Unlocks and frees a block from AllocateLockedBlock, found by its address.
void FreeLockedBlock(void* address);

// Sends a message to the host's window synchronously; the result is ignored.
void SendHostMessage(HostWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
