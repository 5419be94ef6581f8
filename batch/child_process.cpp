// What the child processes of both platforms share: the quoting of a
// Windows command line, kept here so that it is tested natively as well.
#include "batch/child_process.h"

std::string QuoteWindowsArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled,
        // and the quote gets one of its own.
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');  // before the closing quote
    return out + "\"";
}

std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& args) {
    // The program name is read by other rules (no backslash escapes), so it
    // is always quoted; a file name cannot hold a quote.
    std::string line = "\"" + program + "\"";
    for (const std::string& arg : args) line += " " + QuoteWindowsArgument(arg);
    return line;
}
