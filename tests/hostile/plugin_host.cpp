// The test host behind plugin_host.h: the DLL, the host window and the
// dialog runs (over the module tests' loader and dialog driver), and the
// file helpers.
#include "tests/hostile/plugin_host.h"

#include <cstdio>

#include "tests/module/dialog_driver.h"

namespace {

ProgressLog* g_progress = nullptr;

void RecordProgress(WPARAM code, LPARAM percent) {
    ProgressLog& log = *g_progress;
    ++log.messages;
    if (code == kProgressRunning) {
        ++log.running;
        if (log.done > 0) log.doneBeforeEnd = true;
        const int64_t value = static_cast<int64_t>(percent);
        if (value < log.lastPercent) log.wentBack = true;
        log.lastPercent = value;
        if (value < log.minPercent) log.minPercent = value;
        if (value > log.maxPercent) log.maxPercent = value;
    } else if (code == kProgressDone && percent == 0) {
        ++log.done;
    } else {
        ++log.otherCodes;
    }
}

// Progress goes to the host window's own procedure; the dialog's idle
// notifications go on to the owner window's, which runs the dialog script.
WNDPROC g_ownerProc = nullptr;
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER && g_progress != nullptr) {
        RecordProgress(wParam, lParam);
        return 0;
    }
    return CallWindowProcA(g_ownerProc, window, message, wParam, lParam);
}

}  // namespace

const Plugin& ThePlugin() {
    static const Plugin plugin = [] {
        Plugin p;
        p.module = LoadPlugin();
        if (p.module != nullptr) {
            p.filterProc = PluginEntry<FilterProcFn>(p.module, "FilterProc");
            p.filterOption = PluginEntry<FilterOptionFn>(p.module, "FilterOption");
        }
        return p;
    }();
    return plugin;
}

HWND TheHostWindow() {
    static HWND window = [] {
        HWND w = OpenOwnerWindow(40, 40);
        g_ownerProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostProc)));
        return w;
    }();
    return window;
}

void SetProgressLog(ProgressLog* log) { g_progress = log; }

DialogSeen RunOptions(const std::string& settingsDir, int endWith,
                      const std::function<void(HWND dialog)>& before) {
    DialogSeen seen;
    const DialogRun run = RunOptionsDialog(
        ThePlugin().filterOption, TheHostWindow(), settingsDir, [&](HWND dialog) {
            seen.appeared = true;
            seen.radioUp = IsDlgButtonChecked(dialog, 110) == BST_CHECKED;
            seen.radioDown = IsDlgButtonChecked(dialog, 111) == BST_CHECKED;
            seen.achromatic = IsDlgButtonChecked(dialog, 100) == BST_CHECKED;
            if (before) before(dialog);
            ClickControl(dialog, endWith);
        });
    seen.watchdogFired = run.watchdogFired;
    seen.result = run.result;
    return seen;
}

void ClickControl(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string MakeFolder(const std::string& name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "lm_focus_hostile_" +
                               std::to_string(GetCurrentProcessId()) + "_" + name + "\\";
    RemoveFolder(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void RemoveFolder(const std::string& path) {
    for (const std::string& name : Listing(path)) {
        const std::string entry = path + name;
        SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileA(entry.c_str())) RemoveFolder(entry + "\\");
    }
    std::string folder = path;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    RemoveDirectoryA(folder.c_str());
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), DWORD(bytes.size()), &written,
                                               nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::vector<uint8_t> ReadBytes(const std::string& path, bool* exists) {
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (exists != nullptr) *exists = file != INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) return bytes;
    uint8_t buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    CloseHandle(file);
    return bytes;
}

void FailFast(const char* message) {
    std::fprintf(stderr, "FATAL: %s\n", message);
    std::fflush(stderr);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    ExitProcess(3);
}
