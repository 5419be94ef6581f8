// The last word of a process that crashes: on Windows an unhandled exception
// (an access violation, a division by zero, a stack overflow) is turned into
// one line on standard error and an immediate end with an exit code the
// program chooses, so that no debugger and no error-reporting dialog waits
// for a click, and whatever started the process (a script, CTest, a batch
// parent) sees a failure at once. The temporary files a run was writing are
// removed first, so a crash writes nothing.
//
// Natively a crash is a signal, which already ends the process at once with
// that signal for the parent to see; there EndProcessOnCrash does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// A line made in the middle of a crash, when nothing may allocate or take a
// lock: text and hexadecimal numbers appended in a fixed buffer (cut at its
// end).
struct CrashLine {
    char text[4096] = {};  // a batch child's record holds its two file names
    size_t length = 0;
};
void Append(CrashLine& line, const char* text);
void AppendHex(CrashLine& line, uint64_t value, int digits);  // "0x" and `digits` digits

// Says what the crash was into `line` (no newline) and gives the exit code.
// `code` is the exception code (0xC0000005 for an access violation),
// `address` where it happened. Runs on the crashing thread: it must not
// allocate or take locks.
using CrashReport = uint32_t (*)(uint32_t code, const void* address, CrashLine& line);

// The plain report: "unhandled exception 0xC0000005 at 0x0000000140001602"
// appended to `line`, and the exception code as the exit code.
uint32_t ReportUnhandledException(uint32_t code, const void* address, CrashLine& line);

// Installs `report` as what happens on a crash, for the whole process.
void EndProcessOnCrash(CrashReport report);
