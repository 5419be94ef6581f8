// Console output of the tools. Text is UTF-8 inside. Natively it is written
// as it is; on Windows a real console gets it as UTF-16 through
// WriteConsoleW (right whatever the console code page), a pipe or a file
// gets the UTF-8 bytes. The stream writers and the user's language: one
// implementation per platform (console_posix.cpp, console_win32.cpp); the
// filter and the override: console.cpp.
#pragma once

#include <string>

// Every text PrintOut and PrintErr write passes through the message filter
// first; none is set at the start, and the tools set none now that every
// line they print is a rendered message (the filter goes with the old
// phrase table, job/messages.h).
using MessageFilter = std::string (*)(const std::string& text);
void SetMessageFilter(MessageFilter filter);

void PrintOut(const std::string& utf8);  // standard output
void PrintErr(const std::string& utf8);  // standard error

// Text already in the user's words (job/message.h's Render, a record, a
// child's line passed on): written as it is, past the message filter, so
// that nothing in it (a file name) is ever taken for a message.
void PrintOutRendered(const std::string& utf8);
void PrintErrRendered(const std::string& utf8);

// Whether the user reads Japanese: LMFOCUS_LANG=ja or =en decides when it
// is set (a user's choice, and the tests'); else, natively, the first
// non-empty of LC_ALL, LC_MESSAGES and LANG starts with "ja"; on Windows,
// the user's UI language (GetUserDefaultUILanguage) is Japanese.
bool UserWantsJapanese();

// The language this process speaks: chosen once by the tool at its start
// (SpeakJapanese(UserWantsJapanese())); English until then, so that a
// program that never chooses (a test) speaks English. The catalogue's
// messages (job/message.h's Render without a language) and the system's
// texts outside a message (StreamErrorReason, SystemErrorText) follow it.
void SpeakJapanese(bool japanese);
bool SpeaksJapanese();

// Whether standard error is a terminal (a console on Windows): only then is
// a progress bar drawn on it.
bool ErrIsTerminal();
