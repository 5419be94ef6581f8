// Console output of the host. Text is UTF-8 inside; a real console gets it
// as UTF-16 through WriteConsoleW (right whatever the console code page),
// a pipe or file gets the UTF-8 bytes.
#pragma once

#include <string>

void PrintOut(const std::string& utf8);  // standard output
void PrintErr(const std::string& utf8);  // standard error
