// Writing UTF-8 text to the standard handles, and the user's UI language
// (Windows builds).
#include "os/console.h"
#include "os/console_platform.h"

#include <windows.h>

#include "os/text.h"

namespace {
void Write(DWORD which, const std::string& utf8) {
    HANDLE handle = GetStdHandle(which);
    // A process without a standard handle gets null here, and a failed lookup
    // INVALID_HANDLE_VALUE; the text is then dropped silently.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty()) return;
    DWORD mode = 0;
    DWORD written = 0;
    // Succeeds only on a console handle, so failure marks a pipe or file; the mode itself is not
    // used.
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = WideFromUtf8(utf8);
        // The count is in UTF-16 units, not bytes: "é" is two bytes in utf8 but one unit in wide.
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
}
}  // namespace

void WriteStdout(const std::string& utf8) { Write(STD_OUTPUT_HANDLE, utf8); }
void WriteStderr(const std::string& utf8) { Write(STD_ERROR_HANDLE, utf8); }

bool SystemWantsJapanese() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE; }

bool ErrIsTerminal() {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}
