// Tool runner for Windows builds (run under Wine): CreateProcessW with the
// standard handles redirected into files.
#include "tests/host/tool_runner.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "os/text.h"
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

// Starts args[0] with `startup`'s handles. Wine on a loaded machine has
// been seen to refuse a process start now and then; a refusal is tried
// again, and the last one's error is given back.
bool Start(const std::vector<std::string>& args, DWORD flags, bool inherit, STARTUPINFOW& startup,
           PROCESS_INFORMATION& process, DWORD& startError) {
    const std::wstring command = CommandLine(args);
    // Under Wine the first program to open a window starts the desktop
    // process, which would inherit that program's output files and hold them
    // open to the end: have it started from here instead.
    GetDesktopWindow();
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) Sleep(200);
        std::wstring line = command;  // CreateProcessW may write into it
        if (CreateProcessW(Wide(args[0]).c_str(), &line[0], nullptr, nullptr, inherit, flags, nullptr, nullptr,
                           &startup, &process)) {
            return true;
        }
        startError = GetLastError();
    }
    return false;
}

// What the console of process `id` shows, line by line, trailing blanks
// cut; empty when it cannot be read.
std::string ConsoleText(DWORD id) {
    FreeConsole();
    if (!AttachConsole(id)) return "";
    std::wstring text;
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
        std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            ReadConsoleOutputCharacterW(screen, &row[0], static_cast<DWORD>(row.size()), COORD{0, y}, &read);
            std::wstring line = row.substr(0, read);
            const bool wraps = line.size() == row.size() && line.back() != L' ';  // goes on in the next row
            line.erase(line.find_last_not_of(L' ') + 1);
            text += wraps ? line : line + L"\n";
        }
    }
    if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
    FreeConsole();
    return Utf8(text);
}

// The texts that say a program waits for a key ("press any key to close"),
// in English and in Japanese.
bool SaysItWaitsForAKey(const std::string& text) {
    return text.find("press any key to close") != std::string::npos ||
           text.find("何かキーを押すと閉じます") != std::string::npos;
}

struct TitleSearch {
    std::vector<DWORD> owners;  // the processes the program started
    bool waits = false;
};

BOOL CALLBACK LookAtTitle(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TitleSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (std::find(search->owners.begin(), search->owners.end(), owner) == search->owners.end()) return TRUE;
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    search->waits = SaysItWaitsForAKey(Utf8(title));
    return search->waits ? FALSE : TRUE;
}

// Whether the console of process `id`, one of its own, has the title the
// tool gives it once it waits for a key. It is read off the console's
// window (its console host's, a process `id` started), not through the
// console: attaching to it would add this program to the console's
// processes, which the tool counts to tell whether Explorer started it.
bool ConsoleTitleSaysItWaits(DWORD id) {
    TitleSearch search;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == id) search.owners.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    EnumWindows(LookAtTitle, reinterpret_cast<LPARAM>(&search));
    return search.waits;
}

// Presses a key in the console of process `id`, as a user would.
bool PressKeyInConsoleOf(DWORD id) {
    FreeConsole();
    if (!AttachConsole(id)) return false;
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    bool pressed = false;
    if (input != INVALID_HANDLE_VALUE) {
        INPUT_RECORD key[2] = {};
        for (int i = 0; i < 2; ++i) {
            key[i].EventType = KEY_EVENT;
            key[i].Event.KeyEvent.bKeyDown = i == 0;
            key[i].Event.KeyEvent.wRepeatCount = 1;
            key[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
            key[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
        }
        DWORD written = 0;
        pressed = WriteConsoleInputW(input, key, 2, &written) && written == 2;
        CloseHandle(input);
    }
    FreeConsole();
    return pressed;
}

// The tools this program starts speak English unless a run asks otherwise.
[[maybe_unused]] const bool g_english = SetEnvironmentVariableW(L"LMFOCUS_LANG", L"en") != 0;

// The language variables of this program (which a child inherits) as
// RunTool's `environment` asks, or back to English when it is empty.
void SetEnvironment(const std::vector<std::string>& environment) {
    for (const wchar_t* name : {L"LMFOCUS_LANG", L"LC_ALL", L"LC_MESSAGES", L"LANG"}) {
        SetEnvironmentVariableW(name, nullptr);
    }
    if (environment.empty()) SetEnvironmentVariableW(L"LMFOCUS_LANG", L"en");
    for (const std::string& entry : environment) {
        const size_t equals = entry.find('=');
        SetEnvironmentVariableW(Wide(entry.substr(0, equals)).c_str(), Wide(entry.substr(equals + 1)).c_str());
    }
}

// How a run meets a console: RunTool's (whatever this program has, nothing
// done about it), or one of ConsoleKind's.
// OutputOnConsole: as Shared, with standard output the console itself
// (CONOUT$) and only standard error in a file.
enum class Console { AsItIs, Shared, Own, OutputOnConsole };

ToolRun Run(const std::vector<std::string>& args, Console console, bool& keyPressed,
            HANDLE input = INVALID_HANDLE_VALUE) {
    keyPressed = false;
    const TempFolder folder;
    const std::string outPath = JoinPath(folder.Path(), "stdout.txt");
    const std::string errPath = JoinPath(folder.Path(), "stderr.txt");
    ToolRun run;
    HANDLE out = InheritableFile(Wide(outPath));
    HANDLE err = InheritableFile(Wide(errPath));
    HANDLE consoleInput = INVALID_HANDLE_VALUE;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // Own: nothing redirected, as Explorer starts a program; what it writes
    // is read off its console, a wide one so that long paths are not
    // wrapped. Shared: the child inherits a console of this program's, as
    // one started from a command prompt shares the prompt's. Otherwise the
    // output goes into files.
    const bool own = console == Console::Own;
    if (own) {
        startup.dwFlags = STARTF_USECOUNTCHARS;
        startup.dwXCountChars = 300;
        startup.dwYCountChars = 200;
    } else {
        // AllocConsole fails while this program is still attached to the
        // console Wine started it with: detach first, or the first run in a
        // program that makes a console (before any FreeConsole) gets none.
        if (console == Console::Shared || console == Console::OutputOnConsole) {
            FreeConsole();
            AllocConsole();
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = out;
        startup.hStdError = err;
        if (console == Console::OutputOnConsole) {
            SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
            CloseHandle(out);
            out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &security, OPEN_EXISTING, 0, nullptr);
            startup.hStdOutput = out;
            consoleInput = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &security, OPEN_EXISTING, 0, nullptr);
            startup.hStdInput = consoleInput;
        }
    }
    PROCESS_INFORMATION process = {};
    // A refused start's error is shown in run.err, so a test that fails on
    // it says why. Own: no handle inherited either, or Wine gives the child
    // this program's standard handles.
    DWORD startError = 0;
    const bool started = Start(args, own ? CREATE_NEW_CONSOLE : 0, !own, startup, process, startError);
    std::string shown;
    if (started) {
        bool ended = false;
        for (int waited = 0; waited < 120000 && !ended; waited += 20) {
            ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
            // Own: once the console's title says the tool waits for a key
            // (it looked at its console long before), what the console shows
            // is read and, when it says so too, the key is pressed.
            if (ended || keyPressed || !own || !ConsoleTitleSaysItWaits(process.dwProcessId)) continue;
            const std::string text = ConsoleText(process.dwProcessId);
            if (!text.empty()) shown = text;
            if (SaysItWaitsForAKey(text)) keyPressed = PressKeyInConsoleOf(process.dwProcessId);
        }
        if (ended) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            run.exitCode = static_cast<int>(code);
        } else {
            TerminateProcess(process.hProcess, 99);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (consoleInput != INVALID_HANDLE_VALUE) CloseHandle(consoleInput);
    if (console == Console::Shared || console == Console::OutputOnConsole) FreeConsole();
    CloseHandle(out);
    CloseHandle(err);
    run.out = own ? shown : console == Console::OutputOnConsole ? "" : Slurp(outPath);
    run.err = Slurp(errPath);
    if (!started) run.err += "CreateProcessW failed with error " + std::to_string(startError) + "\n";
    return run;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    bool keyPressed = false;
    SetEnvironment(environment);
    const ToolRun run = Run(args, Console::AsItIs, keyPressed);
    SetEnvironment({});
    return run;
}

namespace {

struct PipeFeed {
    HANDLE end;
    Bytes bytes;
};

// Writes the bytes into the pipe and closes it; a tool that stops reading
// makes the write fail, which ends this thread too.
DWORD WINAPI WriteFeed(void* context) {
    auto* feed = static_cast<PipeFeed*>(context);
    size_t done = 0;
    while (done < feed->bytes.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(feed->bytes.size() - done, 1 << 16));
        if (!WriteFile(feed->end, feed->bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) break;
        done += wrote;
    }
    CloseHandle(feed->end);
    return 0;
}

}  // namespace

bool RunToolFed(const std::vector<std::string>& args, const std::string& input, Feed feed, ToolRun& run) {
    if (feed != Feed::File && feed != Feed::Pipe) return false;
    bool keyPressed = false;
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    if (feed == Feed::File) {
        const HANDLE file = CreateFileW(Wide(input).c_str(), GENERIC_READ, FILE_SHARE_READ, &security,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        run = Run(args, Console::AsItIs, keyPressed, file);
        CloseHandle(file);
        return true;
    }
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &security, 0)) return false;
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);  // the tool must see the end of it
    PipeFeed pipeFeed{writeEnd, ReadBytes(input)};
    const HANDLE writer = CreateThread(nullptr, 0, WriteFeed, &pipeFeed, 0, nullptr);
    if (writer == nullptr) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return false;
    }
    run = Run(args, Console::AsItIs, keyPressed, readEnd);
    CloseHandle(readEnd);  // a writer still blocked fails now
    WaitForSingleObject(writer, INFINITE);
    CloseHandle(writer);
    return true;
}

// Standard output is a console made here (what it shows is not read back);
// standard error goes into a file, and lands in run.out as the header has it.
bool RunToolWithOutputOnTerminal(const std::vector<std::string>& args, ToolRun& run) {
    bool keyPressed = false;
    run = Run(args, Console::OutputOnConsole, keyPressed);
    run.out = run.err;
    return true;
}

ToolRun RunToolWithConsole(const std::vector<std::string>& args, ConsoleKind console, bool& keyPressed,
                           const std::vector<std::string>& environment) {
    SetEnvironment(environment);
    const ToolRun run = Run(args, console == ConsoleKind::Own ? Console::Own : Console::Shared, keyPressed);
    SetEnvironment({});
    return run;
}

bool KillMidRun(const std::vector<std::string>& args, const std::string& folder, bool /*hard*/, int afterMs) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    DWORD startError = 0;
    if (!Start(args, CREATE_NO_WINDOW, FALSE, startup, process, startError)) return false;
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
    if (midRun && !ended) ended = WaitForSingleObject(process.hProcess, static_cast<DWORD>(afterMs)) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 60000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return midRun && !ended;
}

namespace {

// The processes `id` started from its own program file (`name`, say
// filterhost.exe): a batch's children, not the console host Wine may start
// for it.
std::vector<int64_t> ChildrenOf(DWORD id, const std::wstring& name) {
    std::vector<int64_t> children;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == id && entry.th32ProcessID != id && _wcsicmp(entry.szExeFile, name.c_str()) == 0 &&
            ProcessRuns(entry.th32ProcessID)) {
            children.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return children;
}

}  // namespace

bool StopBatchMidRun(const std::vector<std::string>& args, Stop /*stop*/, size_t atLeast,
                     std::vector<int64_t>& children) {
    children.clear();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    DWORD startError = 0;
    if (!Start(args, CREATE_NO_WINDOW, FALSE, startup, process, startError)) return false;
    bool ready = false;
    bool ended = false;
    for (int i = 0; i < 6000 && !ready && !ended; ++i) {
        ended = WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
        const std::wstring program = Wide(args[0]);
        children = ChildrenOf(process.dwProcessId, program.substr(program.find_last_of(L"\\/") + 1));
        ready = !ended && children.size() >= atLeast;
    }
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 60000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ready;
}

void PauseMs(int ms) { Sleep(static_cast<DWORD>(ms)); }

bool ProcessRuns(int64_t id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return false;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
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

bool EndLeavesTempFile(const std::string& /*folder*/, bool /*hard*/) { return true; }

std::vector<std::string> SystemErrorTexts() {
    std::vector<std::string> texts;
    for (int code = 1; code < 134; ++code) texts.push_back(std::strerror(code));
    for (unsigned long code = 1; code < 1500; ++code) texts.push_back(SystemErrorText(code));
    return texts;
}
