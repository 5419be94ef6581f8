// Running a command-line tool under test (lmfocus natively, filterhost.exe
// on Windows) as its own process, with its output and exit code captured.
// Files and temporary folders come from tests/support/files.h.
#pragma once

#include <string>
#include <vector>

#include "tests/support/files.h"

// The tool under test, beside the test program (LM_TOOL_NAME: lmfocus, or
// filterhost.exe on Windows).
inline std::string Tool() { return JoinPath(ProgramFolder(), LM_TOOL_NAME); }

struct ToolRun {
    int exitCode = -1;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
};

// args[0] is the program. Paths and texts are UTF-8. Every tool a test
// starts speaks English (LMFOCUS_LANG=en, set for this whole program), so
// that tests assert the English messages, unless `environment` says
// otherwise: given, it starts from LMFOCUS_LANG, LC_ALL, LC_MESSAGES and
// LANG all unset, then sets each "NAME=VALUE" of it.
ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});

// The system's own error texts, which the tools pass on as they are, in any
// language: strerror's (and on Windows FormatMessage's) for the usual codes.
std::vector<std::string> SystemErrorTexts();

// How RunToolFed hands a file's bytes to the tool.
enum class Feed {
    File,      // standard input is the file itself (redirected: seekable)
    Pipe,      // standard input is a pipe the bytes are written into
    DevStdin,  // as Pipe, and the argument kFedPath becomes "/dev/stdin" (natively only)
    FdPath,    // a pipe inherited as descriptor N, named by kFedPath -> "/dev/fd/N",
               // as a shell's <(...) names it; standard input empty (natively only)
};

// The argument RunToolFed replaces with the path its feed has.
constexpr const char* kFedPath = "{fed}";

// As RunTool, with the bytes of the file `input` fed to the tool as `feed`
// says. False (run untouched) when this platform has no such feed.
bool RunToolFed(const std::vector<std::string>& args, const std::string& input, Feed feed, ToolRun& run);

// As RunTool, with standard input and output a terminal: natively a
// pseudo-terminal that standard error shares, whose output lands in
// run.out; on Windows a console made for the run (not read back), standard
// error in a file, also put in run.out. False when none can be made.
bool RunToolWithOutputOnTerminal(const std::vector<std::string>& args, ToolRun& run);

// How a console program meets its console (Windows): sharing its caller's,
// as when a command prompt runs it, or one made for it alone, as when
// Explorer starts it.
enum class ConsoleKind { Shared, Own };

// As RunTool, with a console of that kind: Own starts the program as
// Explorer does (a new console, no handle redirected) and run.out is what
// its console showed once the program waited for a key (both output
// streams; nothing when it ended without waiting); Shared captures the
// output as RunTool does. When the console's title says the program waits
// for a key and the console shows "press any key to close", a key is
// pressed in it at once and `keyPressed` says so. Windows only.
// `environment` as RunTool's; the key is pressed on the Japanese text too.
ToolRun RunToolWithConsole(const std::vector<std::string>& args, ConsoleKind console, bool& keyPressed,
                           const std::vector<std::string>& environment = {});

// Starts the tool, waits until it is writing its output in `folder` (a file
// ending in ".tmp" with some bytes in it there, or natively an unnamed file
// of the tool's in that folder with some bytes in it), waits `afterMs` more,
// then ends the process: hard (SIGKILL; TerminateProcess on Windows) or
// gently (SIGTERM; on Windows also TerminateProcess). True when the kill
// came mid-run; false when the tool ended first or never began writing
// within a minute.
bool KillMidRun(const std::vector<std::string>& args, const std::string& folder, bool hard, int afterMs = 0);

// How StopBatchMidRun stops a batch: natively SIGTERM, SIGINT or SIGKILL;
// on Windows TerminateProcess for all three (nothing else ends a process
// from outside there).
enum class Stop { Term, Int, Kill };

// Starts the batch `args` (an -o or --beside form) with its output thrown
// away, waits until it has `atLeast` child processes of its own, then stops
// it as `stop` says and waits for it to end. `children` gets the children's
// process ids seen just before the stop. False when the batch ended by
// itself first, or no child came within a minute.
bool StopBatchMidRun(const std::vector<std::string>& args, Stop stop, size_t atLeast,
                     std::vector<int64_t>& children);

// Waits `ms` milliseconds.
void PauseMs(int ms);

// Whether the process `id` runs still (natively a zombie, ended and not
// yet reaped by whoever inherited it, has ended).
bool ProcessRuns(int64_t id);

// As RunTool, but with standard error a terminal (natively a raw
// pseudo-terminal, whose output lands in run.err). False where a test
// cannot give a program a terminal (Windows).
bool RunToolOnTerminal(const std::vector<std::string>& args, ToolRun& run);

// An output path the tool cannot write, whoever runs the test (root
// included), for as long as the object lives: natively a name in /sys, on
// Windows a file made in `folder` and held open by the test program without
// sharing deletion. Declare it after the TempFolder it is in, so that the
// file is let go before the folder is removed.
class UnwritableOutput {
  public:
    explicit UnwritableOutput(const std::string& folder);
    ~UnwritableOutput();
    UnwritableOutput(const UnwritableOutput&) = delete;
    UnwritableOutput& operator=(const UnwritableOutput&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    void* held_ = nullptr;  // Windows: the open handle
};

// Whether a run ended by KillMidRun leaves its temporary file in `folder`:
// natively none (an unnamed file, or a named one SIGTERM removes) unless the
// folder's file system refuses unnamed files and the kill is hard; on
// Windows always (TerminateProcess cannot be caught).
bool EndLeavesTempFile(const std::string& folder, bool hard);
