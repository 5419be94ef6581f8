// The system's texts for error numbers natively (os/system_text.h).
#include "os/system_text.h"

#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The C library's messages in Japanese: the locale the variables name when
// it is a Japanese one, else the usual Japanese locales; none (English)
// when the system has none of them.
locale_t JapaneseMessages() {
    static const locale_t japanese = [] {
        std::vector<std::string> names;
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && value[0] != '\0') {
                if (std::strncmp(value, "ja", 2) == 0) names.push_back(value);
                break;
            }
        }
        names.insert(names.end(), {"ja_JP.UTF-8", "ja_JP.utf8", "ja_JP"});
        for (const std::string& name : names) {
            const locale_t made = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
            if (made != static_cast<locale_t>(0)) return made;
        }
        return static_cast<locale_t>(0);
    }();
    return japanese;
}

// The C locale, whose messages are the C library's English (whatever
// setlocale the process made, which the tools never do).
locale_t EnglishMessages() {
    static const locale_t english = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return english;
}

}  // namespace

std::string ErrnoText(int code, bool japanese) {
    const locale_t locale = japanese && JapaneseMessages() != static_cast<locale_t>(0) ? JapaneseMessages()
                                                                                       : EnglishMessages();
    if (locale == static_cast<locale_t>(0)) return std::strerror(code);
    return strerror_l(code, locale);
}

std::string Win32ErrorText(unsigned long /*code*/, bool /*japanese*/) { return ""; }
