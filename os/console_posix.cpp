// Writing UTF-8 text to the standard streams, and the user's language from
// the locale variables (native builds).
#include "os/console.h"
#include "os/console_platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void WriteStdout(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

void WriteStderr(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

bool SystemWantsJapanese() {
    // The order in which the C library looks for the messages' language.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

bool ErrIsTerminal() { return isatty(2) == 1; }
