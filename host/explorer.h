// filterhost.exe started from Explorer: by a double-click, by files or a
// folder dropped on it or on a shortcut to it, or from "Send to". Windows
// then gives it a console of its own, which closes the moment it ends, and
// hands it the files as arguments. From a command prompt, PowerShell or a
// script the console is shared with the caller, and nothing here applies.
#pragma once

#include <string>

// Whether this process was started as Explorer starts it: its console was
// made for it alone (the console's only process is this one), has a window
// a user can read and type in, and none of the standard handles is
// redirected. So a command prompt (a shared console), and a program that
// starts filterhost.exe to read its output or without a window (another
// program's console of its own, but redirected or hidden), get the command
// line as it is, and nothing ever waits there for a key no one can press.
bool StartedFromExplorer();

// Says "press any key to close" and waits for a key in the console, so that
// what was written there can be read before the window closes.
void WaitForKey();

// What a double-click without files shows: what the program does and how
// to use it without a command prompt.
std::string ExplorerHelpText();
