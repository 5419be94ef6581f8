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

// How a console program meets its console (Windows): sharing its caller's,
// as when a command prompt runs it, or one made for it alone, as when
// Explorer starts it.
enum class ConsoleKind { Shared, Own };

// As RunTool, with a console of that kind: Own starts the program as
// Explorer does (a new console, no handle redirected) and run.out is what
// its console showed, read while it ran (both output streams; nothing when
// it ended before it could be read); Shared captures the output as RunTool
// does. When the console shows "press any key to close", a key is pressed
// in it and `keyPressed` says so. Windows only.
// `environment` as RunTool's; the key is pressed on the Japanese text too.
ToolRun RunToolWithConsole(const std::vector<std::string>& args, ConsoleKind console, bool& keyPressed,
                           const std::vector<std::string>& environment = {});

// Starts the tool, waits until a file ending in ".tmp" with some bytes in it
// appears in `folder` (the run is under way), then ends the process: hard
// (SIGKILL; TerminateProcess on Windows) or gently (SIGTERM; on Windows
// also TerminateProcess). True when the kill came mid-run; false when the
// tool ended first or never made the file within a minute.
bool KillMidRun(const std::vector<std::string>& args, const std::string& folder, bool hard);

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

// Whether a gentle end (KillMidRun with hard = false) lets the tool remove
// its temporary file: natively SIGTERM is caught; Windows has no such end.
bool GentleEndRemovesTempFiles();
