// Native builds: the platform stand-in hands each message to this callback.
#include "engine/platform_stub.h"
#include "tests/support/recording_host.h"

namespace {
int g_window;  // any distinct address serves as the window value

void OnMessage(HostWindow, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    RecordMessage(message, wParam, lParam);
}
}  // namespace

HostWindow OpenRecordingWindow() {
    Stub().onMessage = OnMessage;
    return reinterpret_cast<HostWindow>(&g_window);
}

void CloseRecordingWindow(HostWindow) { Stub().onMessage = nullptr; }
