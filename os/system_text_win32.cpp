// The system's texts for error numbers on Windows (os/system_text.h).
#include "os/system_text.h"

#include <windows.h>

#include <cstring>

#include "os/text.h"

std::string ErrnoText(int code, bool /*japanese*/) { return std::strerror(code); }

std::string Win32ErrorText(unsigned long code, bool japanese) {
    // Japanese where the system has the text in Japanese, else English,
    // else whatever it has.
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID first = japanese ? static_cast<LANGID>(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)) : english;
    const LANGID languages[] = {first, english, 0};
    std::wstring wide;
    for (LANGID language : languages) {
        wchar_t* text = nullptr;
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length > 0 && text != nullptr) wide.assign(text, length);
        if (text != nullptr) LocalFree(text);
        if (!wide.empty()) break;
    }
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' ||
                             wide.back() == L'.' || wide.back() == L'。')) {
        wide.pop_back();
    }
    return Utf8FromWide(wide);
}
