// Tool runner for Windows builds (run under Wine): CreateProcessW with the
// standard handles redirected into files.
#include "tests/host/tool_runner.h"

#include <windows.h>

#include <string>

#include "tests/support/files.h"

namespace {

// One argument quoted as the C runtime's command-line parser reads it.
std::wstring Quote(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

std::wstring CommandLine(const std::vector<std::string>& args) {
    std::wstring command;
    for (const std::string& a : args) command += (command.empty() ? L"" : L" ") + Quote(Wide(a));
    return command;
}

HANDLE InheritableFile(const std::wstring& path) {
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string Slurp(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args) {
    const TempFolder folder;
    const std::string outPath = JoinPath(folder.Path(), "stdout.txt");
    const std::string errPath = JoinPath(folder.Path(), "stderr.txt");
    std::wstring command = CommandLine(args);

    ToolRun run;
    HANDLE out = InheritableFile(Wide(outPath));
    HANDLE err = InheritableFile(Wide(errPath));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    // Under Wine the first program to open a window starts the desktop
    // process, which would inherit that program's output files and hold them
    // open to the end: have it started from here instead.
    GetDesktopWindow();
    // Wine on a loaded machine has been seen to refuse a process start now
    // and then; a refusal is tried again, and the last one's error is shown
    // in run.err, so a test that fails on it says why.
    bool started = false;
    DWORD startError = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) Sleep(200);
        std::wstring line = command;  // CreateProcessW may write into it
        started = CreateProcessW(Wide(args[0]).c_str(), &line[0], nullptr, nullptr, TRUE, 0,
                                 nullptr, nullptr, &startup, &process) != 0;
        if (!started) startError = GetLastError();
    }
    if (started) {
        if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            run.exitCode = static_cast<int>(code);
        } else {
            TerminateProcess(process.hProcess, 99);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    if (!started) run.err += "CreateProcessW failed with error " + std::to_string(startError) + "\n";
    return run;
}

bool KillMidRun(const std::vector<std::string>& args, const std::string& folder, bool /*hard*/) {
    std::wstring command = CommandLine(args);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    GetDesktopWindow();
    if (!CreateProcessW(Wide(args[0]).c_str(), &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        return false;
    }
    bool midRun = false;
    bool ended = false;
    for (int i = 0; i < 60000 && !midRun && !ended; ++i) {
        ended = WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(Wide(JoinPath(folder, "*.tmp")).c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            midRun = found.nFileSizeLow > 0 || found.nFileSizeHigh > 0;
            FindClose(search);
        }
    }
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 60000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return midRun && !ended;
}

bool RunToolOnTerminal(const std::vector<std::string>&, ToolRun&) { return false; }

// A file another program holds open without sharing deletion (a viewer
// showing it, say): it cannot be replaced while the handle lives.
UnwritableOutput::UnwritableOutput(const std::string& folder) : path_(JoinPath(folder, "locked.png")) {
    WriteBytes(path_, {'o', 'l', 'd'});
    const HANDLE file = CreateFileW(Wide(path_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) held_ = file;
}

UnwritableOutput::~UnwritableOutput() {
    if (held_ != nullptr) CloseHandle(held_);
}

bool GentleEndRemovesTempFiles() { return false; }
