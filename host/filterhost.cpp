// filterhost.exe: a reference host for filter modules of the host contract.
//
//   filterhost [--module DLL] [options] INPUT OUTPUT    sharpen INPUT into OUTPUT
//   filterhost [--module DLL] [options] -o DIR INPUT... each INPUT into DIR
//   filterhost [--module DLL] [options] --beside INPUT... each INPUT beside itself
//   filterhost [--module DLL] --options DIR             the options dialog, settings in DIR
//
// In a console of its own (files dropped on it or on a shortcut, "Send to",
// a double-click) it takes every name as an INPUT for --beside, whatever the
// options, and waits for a key before its window closes (host/explorer.h):
// at the end unless --no-pause, after a usage error or a failure always.
// The classic INPUT OUTPUT form, which replaces OUTPUT, is for command
// prompts and scripts.
//
// It loads the module (LM_FOCUS.dll beside this program unless --module
// names another), prints its title, and runs the job lmfocus runs
// (job/sharpen_file.h) with the module's FilterProc as the filter: rows
// are streamed from INPUT and to OUTPUT through the row routines' cells, and
// the progress messages its window receives are drawn as a bar. Options
// and exit codes: job/options.h, job/exit_codes.h. A batch (-o) runs each
// file in a child filterhost.exe given the same module (batch/batch.h).
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/convolve.h"
#include "host/explorer.h"
#include "host/filter_module.h"
#include "host/progress_window.h"
#include "batch/batch.h"
#include "batch/child_process.h"
#include "os/console.h"
#include "os/crash_exit.h"
#include "job/exit_codes.h"
#include "job/file_report.h"
#include "job/message.h"
#include "job/options.h"
#include "job/sharpen_file.h"
#include "job/version.h"
#include "os/paths.h"
#include "os/text.h"

namespace {

int Fail(int code, const Message& message) {
    PrintErrRendered("filterhost: " + Render(message) + "\n");
    return code;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
    full.resize(written);
    return full;
}

// The folder of `file`, ending in a separator; ".\\" when `file` names none.
std::wstring FolderOrHere(const std::wstring& file) {
    const std::string folder = FolderOf(Utf8FromWide(file));
    return folder.empty() ? L".\\" : WideFromUtf8(folder);
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return FolderOrHere(std::wstring(path, length));
}

// The longest settings folder the module's 256-byte path holds with
// "lm_focus.dat" and its terminating zero.
constexpr size_t kMaxSettingsFolder = 256 - 12 - 1;

// The settings folder as the module wants it: in the ANSI code page, ending
// in a separator, short enough for the module's 256-byte path.
bool SettingsFolder(const std::wstring& folder, std::string& ansi, Message& message) {
    std::wstring full = FullPath(folder);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        message = Msg("host-settings-missing", {{"folder", Utf8FromWide(folder)}});
        return false;
    }
    if (full.back() != L'\\' && full.back() != L'/') full += L'\\';
    if (!AnsiFromWide(full, ansi)) {
        message = Msg("host-settings-not-ansi", {{"folder", Utf8FromWide(full)}});
        return false;
    }
    if (ansi.size() > kMaxSettingsFolder) {
        message = Msg("host-settings-too-long",
                      {{"folder", Utf8FromWide(full)}, {"limit", std::to_string(kMaxSettingsFolder)}});
        return false;
    }
    return true;
}

// What the settings file is now: whether it is there, its last write time
// and its bytes; two looks differ when the module wrote it in between.
struct SettingsLook {
    bool exists = false;
    FILETIME written = {};
    std::string bytes;
};

SettingsLook LookAtSettings(const std::wstring& file) {
    SettingsLook look;
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return look;
    look.exists = true;
    GetFileTime(handle, nullptr, nullptr, &look.written);
    char chunk[256];
    DWORD got = 0;
    while (ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0) look.bytes.append(chunk, got);
    CloseHandle(handle);
    return look;
}

bool Changed(const SettingsLook& before, const SettingsLook& after) {
    return before.exists != after.exists || before.bytes != after.bytes ||
           CompareFileTime(&before.written, &after.written) != 0;
}

// The module's FilterOption returns 1 whatever the button; OK saves the
// file and Cancel leaves it alone, so the file itself tells them apart.
int ShowOptions(const FilterModule& module, const std::wstring& folder, bool quiet) {
    std::string settingsDir;
    Message message;
    if (!SettingsFolder(folder, settingsDir, message)) return Fail(kExitUsage, message);
    std::wstring file = FullPath(folder);
    if (file.back() != L'\\' && file.back() != L'/') file += L'\\';
    file += L"lm_focus.dat";
    HWND window = CreateHostWindow(true);
    if (window == nullptr) return Fail(kExitUsage, Msg("host-no-window"));
    const SettingsLook before = LookAtSettings(file);
    CallFilterOption(module, window, settingsDir.c_str());
    DestroyHostWindow(window);
    if (quiet) return kExitOk;
    const Message said = Changed(before, LookAtSettings(file))
                             ? Msg("host-settings-saved", {{"file", Utf8FromWide(file)}})
                             : Msg("host-settings-unchanged");
    PrintOutRendered(Render(said) + "\n");
    return kExitOk;
}

// What the module's FilterProc is called with besides the image and cells.
struct ModuleRun {
    const FilterModule* module;
    HWND window;
    std::string settingsDir;
};

int32_t RunModule(void* context, const ImageInfo* image, RowProcCell storeRow, RowProcCell fetchRow) {
    const ModuleRun& run = *static_cast<const ModuleRun*>(context);
    return CallFilterProc(*run.module, run.window, image, storeRow, fetchRow, run.settingsDir.c_str());
}

void PrepareCrashRecord(const ToolOptions& options);

int FilterFile(const FilterModule& module, const std::wstring& modulePath, const ToolOptions& options) {
    HWND window = CreateHostWindow(false);
    if (window == nullptr) return Fail(kExitFilterFailed, Msg("host-no-window"));
    ModuleRun run = {&module, window, ".\\"};
    // The module's own folder; a filter run does not use it.
    if (!AnsiFromWide(FolderOrHere(modulePath), run.settingsDir)) run.settingsDir = ".\\";
    FilterRunner runner;
    runner.run = RunModule;
    runner.context = &run;
    runner.name = "FilterProc";
    if (options.record) PrepareCrashRecord(options);
    const int code = SharpenFile("filterhost", options, runner);
    DestroyHostWindow(window);
    return code;
}

// The crash lines' text around the exception code (and the address), in
// the user's language, and for a batch child the outcome record around it:
// made at the start, since the crash report may not allocate.
std::string g_crashedBefore = "the filter module crashed (";
std::string g_crashedAfter = ")";
std::string g_unhandled[3] = {"unhandled exception ", " at ", ""};
bool g_unhandledAddressFirst = false;  // a language that says the address before the code
std::string g_recordBefore;  // empty: no record (not a batch child)
std::string g_recordAfter;

void PrepareCrashLine() {
    const std::string marker = "\x01";
    const std::string said = Render(Msg("module-crashed", {{"code", marker}}));
    const size_t code = said.find(marker);
    g_crashedBefore = said.substr(0, code);
    g_crashedAfter = said.substr(code + marker.size());

    const std::string unhandled = Render(Msg("host-unhandled-exception", {{"code", "\x01"}, {"address", "\x02"}}));
    const size_t codeAt = unhandled.find('\x01');
    const size_t addressAt = unhandled.find('\x02');
    g_unhandledAddressFirst = addressAt < codeAt;
    const size_t first = std::min(codeAt, addressAt);
    const size_t second = std::max(codeAt, addressAt);
    g_unhandled[0] = unhandled.substr(0, first);
    g_unhandled[1] = unhandled.substr(first + 1, second - first - 1);
    g_unhandled[2] = unhandled.substr(second + 1);
}

// A batch child that crashes still hands its parent a record: failed, the
// module crashed, with the exception code.
void PrepareCrashRecord(const ToolOptions& options) {
    FileReport report;
    report.input = options.input;
    report.output = options.output;
    report.exitCode = kExitModuleCrashed;
    const std::string marker = "\x01";
    report.reason = Msg("module-crashed", {{"code", marker}});
    std::string line = RecordLine(report);
    line.pop_back();  // the crash report ends the line itself
    const size_t code = line.find(marker);
    g_recordBefore = line.substr(0, code);
    g_recordAfter = line.substr(code + marker.size());
}

// A crash inside the module's routines is the module's: said as such (or
// handed as a record), with an exit code of its own. Any other crash is
// this program's, ended with the exception's own code.
uint32_t ReportCrash(uint32_t code, const void* address, CrashLine& line) {
    if (CrashedInsideModule() && !g_recordBefore.empty()) {
        Append(line, g_recordBefore.c_str());
        AppendHex(line, code, 8);
        Append(line, g_recordAfter.c_str());
        return kExitModuleCrashed;
    }
    Append(line, "filterhost: ");
    if (CrashedInsideModule()) {
        Append(line, g_crashedBefore.c_str());
        AppendHex(line, code, 8);
        Append(line, g_crashedAfter.c_str());
        return kExitModuleCrashed;
    }
    const uint64_t values[2] = {code, reinterpret_cast<uintptr_t>(address)};
    const int digits[2] = {8, 16};
    const int first = g_unhandledAddressFirst ? 1 : 0;
    Append(line, g_unhandled[0].c_str());
    AppendHex(line, values[first], digits[first]);
    Append(line, g_unhandled[1].c_str());
    AppendHex(line, values[1 - first], digits[1 - first]);
    Append(line, g_unhandled[2].c_str());
    return code;
}

}  // namespace

// The command prompt hands a pattern such as C:\Photos\*.jpg to the program
// as typed; this asks the C runtime to expand it into the matching names
// before wmain, as a user of the batch form expects (a pattern that matches
// nothing stays as it is and is reported as a missing file). Windows names
// cannot hold * or ?, so no real name is changed by it.
extern "C" {
int _dowildcard = -1;
}

namespace {

// The whole program for `args`. `pause` (whether the window is to wait for
// a key at the end) is set too by --beside and cleared by --no-pause.
int Run(const std::vector<std::string>& args, bool& pause) {
    ToolOptions options;
    Message usage;
    if (!ParseToolOptions(args, ToolKind::ModuleHost, options, usage)) {
        PrintErrRendered(UsageError("filterhost", usage));
        return kExitUsage;
    }
    pause = (pause || options.beside) && !options.noPause;
    if (options.help) {
        PrintOutRendered(ToolUsageSaid("filterhost", ToolKind::ModuleHost));
        return kExitOk;
    }
    const std::wstring modulePath = FullPath(options.module.empty() ? ProgramFolder() + L"LM_FOCUS.dll"
                                                                    : WideFromUtf8(options.module));
    if (options.version) {
        // The filter runs inside the module; LM_FOCUS.dll is built from the
        // same engine, whose choice on this processor is this one. A module
        // that is not there has no engine to name.
        const DWORD attributes = GetFileAttributesW(modulePath.c_str());
        const bool found = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        const Message filter = found ? Msg("version-module-engine", {{"simd", SharpenPathName()}})
                                     : Msg("version-no-module", {{"module", Utf8FromWide(modulePath)}});
        PrintOutRendered(VersionText("filterhost", filter, UserLanguage()));
        return kExitOk;
    }

    FilterModule module;
    Message error;
    const ModuleStatus status = LoadFilterModule(modulePath, module, error);
    if (status == ModuleStatus::NotLoaded) return Fail(kExitModuleLoad, error);
    if (status != ModuleStatus::Ok) return Fail(kExitModuleEntry, error);
    if (options.verbose && !options.quiet && !options.json) {
        // With OUTPUT "-" standard output carries the image.
        const std::string title = Render(Msg("host-filter-title", {{"title", FilterTitle(module)}})) + "\n";
        options.output == kStandardStream ? PrintErrRendered(title) : PrintOutRendered(title);
    }

    int code = kExitOk;
    if (options.showOptions) {
        code = ShowOptions(module, WideFromUtf8(options.optionsDir), options.quiet);
    } else if (!options.outputDir.empty() || options.beside) {
        // The module loads here first, so that one that cannot is said once.
        BatchTool tool;
        tool.name = "filterhost";
        tool.program = SelfProgram();
        tool.leadingArgs = {"--module", Utf8FromWide(modulePath)};
        code = RunBatch(tool, options);
    } else {
        code = FilterFile(module, modulePath, options);
    }
    UnloadFilterModule(module);
    return code;
}

}  // namespace

// In a console of its own (Explorer, a shortcut, "Send to": host/explorer.h)
// every name is an INPUT written beside itself, whatever the options, and
// the window waits for a key before it closes: at the end of --beside
// unless --no-pause, and after a usage error or a failure always, so that
// the message can be read. A double-click without files explains itself.
// In a console shared with its caller the command line is taken as it is.
int wmain(int argc, wchar_t** argv) {
    SpeakJapanese(UserWantsJapanese());
    PrepareCrashLine();
    EndProcessOnCrash(ReportCrash);
    std::vector<std::string> args;
    // "/?" is Windows' way to ask for help; no file name can hold a "?".
    for (int i = 1; i < argc; ++i) args.push_back(argv[i] == std::wstring(L"/?") ? "--help" : Utf8FromWide(argv[i]));
    const bool ownConsole = HasOwnConsole();
    bool pause = false;
    int code = kExitOk;
    if (ownConsole && args.empty()) {
        PrintOutRendered(ExplorerHelpText(UserLanguage()));
        pause = true;
    } else {
        code = Run(ownConsole ? ExplorerArguments(args) : args, pause);
    }
    if (ownConsole && (pause || code != kExitOk)) WaitForKey();
    return code;
}
