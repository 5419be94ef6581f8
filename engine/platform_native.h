// The platform services of native programs (platform_native.cpp): there is
// no window system, so the messages the engine sends to the host's window
// go to a handler the program sets.
#pragma once

#include <cstdint>

#include "contract/host_contract.h"

using HostMessageHandler = void (*)(HostWindow window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam);

// Every later message goes to `handler`; null drops them (the start).
void SetHostMessageHandler(HostMessageHandler handler);
