// The platform's part of os/console.h, inside os/ only: the two stream
// writers and the system's choice of language (console_posix.cpp,
// console_win32.cpp), which console.cpp wraps with the LMFOCUS_LANG
// override.
#pragma once

#include <string>

void WriteStdout(const std::string& utf8);
void WriteStderr(const std::string& utf8);
bool SystemWantsJapanese();  // the system's choice, without LMFOCUS_LANG
