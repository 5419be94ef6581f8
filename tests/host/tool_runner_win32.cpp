// Tool runner for Windows builds (run under Wine): CreateProcessW with the
// standard handles redirected into files.
#include "tests/host/tool_runner.h"

#include "tests/host/temp_folders.h"

#include <windows.h>

#include <cstdio>

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return L"";
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return "";
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                      0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr,
                        nullptr);
    return utf8;
}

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

HANDLE InheritableFile(const std::wstring& path) {
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string Slurp(const std::string& path) {
    std::vector<uint8_t> bytes;
    ReadBytes(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args) {
    const std::string folder = NewTempFolder();
    const std::string outPath = JoinPath(folder, "stdout.txt");
    const std::string errPath = JoinPath(folder, "stderr.txt");
    std::wstring command;
    for (const std::string& a : args) command += (command.empty() ? L"" : L" ") + Quote(Wide(a));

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
    if (CreateProcessW(Wide(args[0]).c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &startup, &process)) {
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
    return run;
}

std::string NewTempFolder() {
    static unsigned counter = 0;
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    for (;;) {
        std::wstring folder = std::wstring(base) + L"lm_host_test_" +
                              std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            static TempFolders folders;
            folders.made.push_back(Utf8(folder));
            return Utf8(folder);
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return Utf8(base);
    }
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

std::string ProgramFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring self(path, length);
    return Utf8(self.substr(0, self.find_last_of(L"\\/")));
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = _wfopen(Wide(path).c_str(), L"wb");
    if (file == nullptr) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = _wfopen(Wide(path).c_str(), L"rb");
    if (file == nullptr) return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    return true;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFolder(const std::string& path) { return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0; }

bool KillMidRun(const std::vector<std::string>& args, const std::string& folder, bool /*hard*/) {
    std::wstring command;
    for (const std::string& a : args) command += (command.empty() ? L"" : L" ") + Quote(Wide(a));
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

std::string UnwritableOutput(const std::string& folder) {
    // A file another program holds open without sharing deletion (a viewer
    // showing it, say): it cannot be replaced while the handle lives, and
    // this one lives until the test program ends.
    const std::string path = JoinPath(folder, "locked.png");
    WriteBytes(path, {'o', 'l', 'd'});
    CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL, nullptr);
    return path;
}
bool GentleEndRemovesTempFiles() { return false; }
