// The host's window: the filter sends its WM_USER progress messages here,
// and its window procedure draws them as a progress bar on standard output.
#pragma once

#include <windows.h>

// A message-only window (enough to receive the filter's messages), or a
// hidden top-level one to own the options dialog. Null on failure.
HWND CreateHostWindow(bool topLevel);
void DestroyHostWindow(HWND window);

// Ends the progress line if the module drew a bar but never sent the
// closing message, so that what follows starts on a line of its own.
void EndProgressLine();
