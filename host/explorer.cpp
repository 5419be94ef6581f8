// Explorer's way of starting filterhost.exe (explorer.h).
#include "host/explorer.h"

#include <windows.h>

#include <conio.h>

#include <algorithm>

#include "job/options.h"
#include "os/console.h"
#include "os/text.h"

namespace {

constexpr size_t kExplorerColumns = 79;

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
    const std::string prompt = Render(Msg("host-press-key"));
    PrintOutRendered(prompt + "\n");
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
    const std::string title = "filterhost.exe - " + prompt;
    SetConsoleTitleW(WideFromUtf8(title).c_str());
    _getch();
}

std::string ExplorerHelpText(Language language) {
    const std::string help = Render(Msg("host-explorer-help", {Listed("formats", FormatNameWords())}), language);
    // Each paragraph wrapped within the console's 80 columns (a line of
    // exactly 80 would make the console start another); an item of a list
    // ("- " after any spaces) continues under its text.
    std::string text;
    for (size_t start = 0; start < help.size();) {
        const size_t end = std::min(help.find('\n', start), help.size());
        const std::string line = help.substr(start, end - start);
        const size_t dash = line.find_first_not_of(' ');
        if (dash != std::string::npos && line.compare(dash, 2, "- ") == 0) {
            const size_t indent = dash + 2;
            std::string wrapped = WrapColumns(line.substr(indent), kExplorerColumns - indent);
            for (size_t at = wrapped.find('\n'); at != std::string::npos; at = wrapped.find('\n', at + 1)) {
                wrapped.insert(at + 1, std::string(indent, ' '));
            }
            text += line.substr(0, indent) + wrapped + "\n";
        } else {
            text += WrapColumns(line, kExplorerColumns) + "\n";
        }
        start = end + 1;
    }
    return text;
}
