// Running a command-line tool under test (lmfocus natively, filterhost.exe
// on Windows) as its own process, with its output and exit code captured,
// and the small file helpers the host tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToolRun {
    int exitCode = -1;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
};

// args[0] is the program. Paths and texts are UTF-8.
ToolRun RunTool(const std::vector<std::string>& args);

// A fresh, empty folder for one test (ends without a separator), removed
// with all it holds when the test program ends.
std::string NewTempFolder();

// path + separator + name.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder the test program itself is in (where the tools are built).
std::string ProgramFolder();

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
bool MakeFolder(const std::string& path);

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
// included): natively a name in /sys, on Windows a file made in `folder`
// and held open by the test program without sharing deletion.
std::string UnwritableOutput(const std::string& folder);

// Whether a gentle end (KillMidRun with hard = false) lets the tool remove
// its temporary file: natively SIGTERM is caught; Windows has no such end.
bool GentleEndRemovesTempFiles();
