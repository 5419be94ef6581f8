// Text conversions of the Windows tools (Windows build only): strings are
// UTF-8 inside, UTF-16 at the Windows API, Shift-JIS in a module's title, the
// ANSI code page in the settings folder a module is given.
#pragma once

#include <string>

#include "os/message.h"

std::string Utf8FromWide(const std::wstring& wide);
std::wstring WideFromUtf8(const std::string& utf8);

// Bytes in code page `codePage` (932 for the title) to UTF-8.
std::string Utf8FromCodePage(const std::string& bytes, unsigned codePage);

// UTF-16 to the system (ANSI) code page. False when some character has no
// exact form there.
bool AnsiFromWide(const std::wstring& wide, std::string& ansi);

// The system's text for a Win32 error code (FormatMessageW, in the user's
// language, os/console.h's SpeaksJapanese, where the system has it, else
// in English), without the closing full stop and line break;
// "error N" when the system has no text for it.
std::string SystemErrorText(unsigned long code);

// A Win32 error code as a message: the system's text for it in the
// language the message is rendered in (os/message.h's SystemWin32).
Message Win32Message(unsigned long code);
