// Child processes of a batch: the tool started again on one file, its
// standard output thrown away, its standard error read through a pipe, and
// how it ended. One implementation per platform: child_process_posix.cpp
// (posix_spawn, pipes, poll, waitpid) and child_process_win32.cpp
// (CreateProcessW, an anonymous pipe read with PeekNamedPipe, the process
// handles waited on); child_process.cpp holds what both can test: the
// Windows command-line quoting.
//
// The children are run from one thread: StartChild, then WaitForChildren
// over those still running until each has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/message.h"

// How a child ended: its exit code, or (natively) the signal that ended it;
// on Windows an exit code of 0xC0000000 or more is an exception.
struct ChildEnd {
    bool signalled = false;
    int signal = 0;
    uint32_t code = 0;
};

struct ChildProcess {
    std::string err;     // what it has written on standard error so far
    bool ended = false;  // it has ended and its standard error is read to the end
    ChildEnd end;
    // The platform's handles while it runs.
    intptr_t process = -1;  // pid; HANDLE on Windows
    intptr_t errPipe = -1;  // read end of its standard error
};

// The running program's own file, to start again as a child: natively
// the path /proc/self/exe links to, so that the children show in ps by the
// tool's name (/proc/self/exe itself when the file has been removed or
// replaced since: it still names the very program); on Windows
// GetModuleFileNameW's path. UTF-8.
std::string SelfProgram();

// From now on the children end with the batch. Natively SIGINT, SIGTERM
// and SIGHUP are passed on to every running child (each removes its
// temporary file and ends), and StopSignal says which came; a child also
// gets SIGTERM when the batch itself ends (Linux: PR_SET_PDEATHSIG, so a
// SIGKILL of the batch takes its children too). On Windows every child
// runs in a job object that kills its processes when its last handle, the
// batch's, closes: when the batch ends, however.
void EndChildrenWithBatch();

// The stop signal the batch has received and passed on, 0 when none (always
// 0 on Windows, where a console's Ctrl+C reaches the children itself).
int StopSignal();

// Ends the process by `signal` as it would have ended without its handler
// (after its children have ended).
[[noreturn]] void EndByStopSignal(int signal);

// Starts `program` with `args` (argv[1..], UTF-8). False with `error` (the
// system's reason) when it cannot be started (then `child` holds nothing).
bool StartChild(const std::string& program, const std::vector<std::string>& args,
                ChildProcess& child, Message& error);

// Reads what the running children have written, and waits up to `waitMs`
// milliseconds for something to happen (output, or an end). A child that
// has ended is marked `ended` with its standard error complete and its
// handles closed. Returns at once when some child has ended already.
void WaitForChildren(const std::vector<ChildProcess*>& running, int waitMs);

// One argument as the Windows C runtime splits a command line: as it is
// when it holds no space, tab, newline or quote and is not empty; else in
// quotes, with backslashes before a quote (or the closing quote) doubled
// and each quote escaped.
std::string QuoteWindowsArgument(const std::string& arg);

// Program and arguments as one Windows command line, quoted each.
std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& args);
