// Console output of the tools. Text is UTF-8 inside. Natively it is written
// as it is; on Windows a real console gets it as UTF-16 through
// WriteConsoleW (right whatever the console code page), a pipe or a file
// gets the UTF-8 bytes. One implementation per platform: console_posix.cpp,
// console_win32.cpp.
#pragma once

#include <string>

void PrintOut(const std::string& utf8);  // standard output
void PrintErr(const std::string& utf8);  // standard error

// Whether standard error is a terminal (a console on Windows): only then is
// a progress bar drawn on it.
bool ErrIsTerminal();
