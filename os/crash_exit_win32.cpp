// A crash on Windows ends the process at once (os/crash_exit.h): the
// last-chance exception filter writes the report's line straight to the
// standard error handle (no C runtime: its stream lock may be held by the
// crashed code), removes the temporary files being written, and terminates
// the process with the report's exit code. SEM_NOGPFAULTERRORBOX keeps the
// system's error-reporting dialog (and, under Wine, its debugger) away, also
// from child processes, which inherit the error mode.
#include "os/crash_exit.h"

#include <windows.h>

#include "os/temp_files_win32.h"

namespace {

CrashReport g_report = nullptr;

// The line is kept off the crashing thread's stack, which may be all but
// used up; the first thread to crash owns it, and a second waits for the
// end the first brings.
CrashLine g_line;
volatile LONG g_crashing = 0;

LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* exception) {
    if (InterlockedExchange(&g_crashing, 1) != 0) {
        for (;;) Sleep(INFINITE);
    }
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    CrashLine& line = g_line;
    const uint32_t exitCode = g_report(record.ExceptionCode, record.ExceptionAddress, line);
    Append(line, "\r\n");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.text, static_cast<DWORD>(line.length), &written, nullptr);
    RemoveUnfinishedTempFiles();
    TerminateProcess(GetCurrentProcess(), exitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void EndProcessOnCrash(CrashReport report) {
    g_report = report;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Stack kept back for the filter, so a stack overflow is reported too.
    ULONG reserve = 64 * 1024;
    SetThreadStackGuarantee(&reserve);
    SetUnhandledExceptionFilter(EndOnUnhandledException);
}
