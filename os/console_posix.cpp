// Writing UTF-8 text to the standard streams (native builds).
#include "os/console.h"

#include <unistd.h>

#include <cstdio>

void PrintOut(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

void PrintErr(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

bool ErrIsTerminal() { return isatty(2) == 1; }
