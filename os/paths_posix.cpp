// Paths natively: "/" separates, and names are compared as they are.
#include "os/paths.h"

bool IsPathSeparator(char c) { return c == '/'; }

char PathSeparator() { return '/'; }

std::string NameKey(const std::string& path) { return path; }
