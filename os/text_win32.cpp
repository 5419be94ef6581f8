// Text conversions through MultiByteToWideChar / WideCharToMultiByte.
#include "os/text.h"

#include "os/console.h"
#include "os/system_text.h"

#include <windows.h>

// Converts text by calling the Windows routine twice: without a buffer it returns the length
// needed, then it fills a string of exactly that size. The source length is passed explicitly, so
// embedded zeros are kept and no terminator is counted. Code page bytes pass through UTF-16 on
// their way to UTF-8. Error codes become either finished text or a message that keeps the code for
// rendering later.
std::string Utf8FromWide(const std::wstring& wide) {
    if (wide.empty()) return "";
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length,
                        nullptr, nullptr);
    return utf8;
}

std::wstring WideFromUtf8(const std::string& utf8) {
    // The API treats a source length of zero as an error, so empty text is answered first.
    if (utf8.empty()) return L"";
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

std::string Utf8FromCodePage(const std::string& bytes, unsigned codePage) {
    if (bytes.empty()) return "";
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                           nullptr, 0);
    // Zero means the conversion failed, for instance because the code page is not installed; the
    // caller gets the same empty string as for empty input.
    if (length <= 0) return "";
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], length);
    return Utf8FromWide(wide);
}

bool AnsiFromWide(const std::wstring& wide, std::string& ansi) {
    ansi.clear();
    if (wide.empty()) return true;
    BOOL lossy = FALSE;
    // The flag stops Windows from substituting a similar-looking character, so one without an
    // exact form becomes the default character and sets lossy.
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) return false;
    ansi.assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        &ansi[0], length, nullptr, &lossy);
    return !lossy;
}

std::string SystemErrorText(unsigned long code) {
    const std::string text = Win32ErrorText(code, SpeaksJapanese());
    return text.empty() ? "error " + std::to_string(code) : text;
}

Message Win32Message(unsigned long code) { return Msg("os-error", {SystemWin32("system", code)}); }
