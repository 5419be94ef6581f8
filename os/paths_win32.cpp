// Paths on Windows: "\" and "/" both separate, "\" is written, and names
// ignore case (compared here in ASCII; other letters are left as they are).
#include "os/paths.h"

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

char PathSeparator() { return '\\'; }

std::string NameKey(const std::string& path) {
    std::string key = path;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}
