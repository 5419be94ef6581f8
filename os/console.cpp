// The stream writers' front, and the language override (os/console.h).
#include "os/console.h"

#include "os/console_platform.h"

#include <cstdlib>

namespace {
bool g_japanese = false;
}  // namespace

void PrintOutRendered(const std::string& utf8) { WriteStdout(utf8); }
void PrintErrRendered(const std::string& utf8) { WriteStderr(utf8); }

bool UserWantsJapanese() {
    const char* chosen = std::getenv("LMFOCUS_LANG");
    // An empty LMFOCUS_LANG counts as unset. Only the first two bytes are compared,
    // case-sensitively: "ja_JP" gives Japanese, while "JA" or "fr" gives English without asking
    // the system.
    if (chosen != nullptr && chosen[0] != '\0') return chosen[0] == 'j' && chosen[1] == 'a';
    return SystemWantsJapanese();
}

void SpeakJapanese(bool japanese) { g_japanese = japanese; }
bool SpeaksJapanese() { return g_japanese; }
