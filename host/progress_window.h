// The host's window: the filter sends its WM_USER progress messages here,
// and its window procedure hands them to the tools' progress bar.
#pragma once

#include <windows.h>

// A message-only window (enough to receive the filter's messages), or a
// hidden top-level one to own the options dialog. Null on failure.
HWND CreateHostWindow(bool topLevel);
void DestroyHostWindow(HWND window);

