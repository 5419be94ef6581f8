// filterhost.exe started from Explorer: by a double-click, by files or a
// folder dropped on it or on a shortcut to it, or from "Send to". Windows
// then gives it a console of its own, which closes the moment it ends, and
// hands it the files as arguments. From a command prompt, PowerShell or a
// script the console is shared with the caller, and nothing here applies.
#pragma once

#include <string>
#include <vector>

#include "job/message.h"

// Whether this process has a console as Explorer gives one: made for it
// alone (the console's only process is this one), with a window a user can
// read and type in, and none of the standard handles redirected. A command
// prompt's console is shared, and a program that starts filterhost.exe to
// read its output, or without a window, gets a console of the child's own
// but redirected or hidden: neither is taken for Explorer.
bool HasOwnConsole();

// The command line filterhost.exe runs in a console of its own (Explorer,
// a shortcut with options in it, "Send to"): every name an INPUT written
// beside itself, so that nothing is ever replaced, whatever options come
// with the names: "--beside" put first, unless the command line names its
// own way (-o DIR, --beside, --options, --help, --version). The classic
// INPUT OUTPUT form, which replaces OUTPUT, is for command prompts and
// scripts only.
std::vector<std::string> ExplorerArguments(const std::vector<std::string>& args);

// Says "press any key to close" and waits for a key in the console, so that
// what was written there can be read before the window closes. Once a key
// counts (keys pressed before it do not), the console's title says it too:
// "filterhost.exe - press any key to close", in the user's language.
void WaitForKey();

// What a double-click without files shows, in `language`: what the
// program does (the formats it reads, from the codec table) and how to use
// it without a command prompt.
std::string ExplorerHelpText(Language language);
