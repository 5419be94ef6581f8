// Explorer's way of starting filterhost.exe (explorer.h).
#include "host/explorer.h"

#include <windows.h>

#include <conio.h>

#include "job/messages.h"
#include "job/options.h"
#include "os/console.h"
#include "os/text.h"

namespace {

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

bool HasOwnConsole() {
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1 && GetConsoleWindow() != nullptr &&
           IsConsole(STD_INPUT_HANDLE) && IsConsole(STD_OUTPUT_HANDLE) && IsConsole(STD_ERROR_HANDLE);
}

std::vector<std::string> ExplorerArguments(const std::vector<std::string>& args) {
    ToolOptions options;
    Message error;
    if (ParseToolOptions(args, ToolKind::ModuleHost, options, error) &&
        (!options.outputDir.empty() || options.beside || options.showOptions || options.help || options.version)) {
        return args;
    }
    std::vector<std::string> beside = {"--beside"};
    beside.insert(beside.end(), args.begin(), args.end());
    return beside;
}

void WaitForKey() {
    const std::string prompt = "press any key to close";
    PrintOut(prompt + "\n");
    // Keys pressed while the files were being made do not count.
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (input != INVALID_HANDLE_VALUE) {
        FlushConsoleInputBuffer(input);
        CloseHandle(input);
    }
    // From here on a key counts, and the window's title says so: a user who
    // went on to other windows sees on the task bar that the files are
    // done and the window waits for them.
    const std::string title = "filterhost.exe - " + (SpeaksJapanese() ? Localized(prompt) : prompt);
    SetConsoleTitleW(WideFromUtf8(title).c_str());
    _getch();
}

// In English; a Japanese user gets it through the catalogue (job/messages.cpp).
std::string ExplorerHelpText() {
    return "filterhost.exe sharpens PNG, JPEG and BMP pictures with the filter of\n"
           "LM_FOCUS.dll (シャープ).\n"
           "\n"
           "Without a command prompt:\n"
           "  - drop pictures or a folder on filterhost.exe, or on a shortcut to it;\n"
           "  - or put a shortcut to it in the \"Send to\" folder (type shell:sendto in\n"
           "    Explorer's address bar) and choose Send to on pictures you right-click.\n"
           "Each picture is written beside itself as NAME-sharp.EXT in its own format\n"
           "(NAME-sharp (2).EXT and so on when that name exists): no file is ever\n"
           "replaced. A folder's pictures are all done, not those in its subfolders.\n"
           "\n"
           "The guide: INSTALL-en.txt / INSTALL-ja.txt beside this program; the command\n"
           "line: filterhost --help in a command prompt.\n";
}
