// The system's own text for an error number, in the language a message is
// rendered in (job/message.cpp renders os/message.h's SystemErrno and
// SystemWin32 arguments with these): English, or Japanese where the system
// has it. One implementation per platform: system_text_posix.cpp (the C
// library's strerror_l in the C locale or a Japanese one, whichever the
// system has), system_text_win32.cpp (FormatMessageW in that language).
#pragma once

#include <string>

// The C runtime's text for errno `code`; never empty (the C library says
// "Unknown error N" for a number it does not know). On Windows the C
// runtime has its texts in English only.
std::string ErrnoText(int code, bool japanese);

// Windows' text for the Win32 error `code`, without its closing full stop
// and line break: in Japanese where the system has it, else in English,
// else in whatever language it has. Empty when the system has no text for
// it (and natively, where there are no Win32 errors).
std::string Win32ErrorText(unsigned long code, bool japanese);
