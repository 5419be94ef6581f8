// The crash line's text, built without allocating, and the plain report
// (os/crash_exit.h).
#include "os/crash_exit.h"

// A full buffer has no terminating zero, so readers must go by line.length.
void Append(CrashLine& line, const char* text) {
    while (*text != '\0' && line.length < sizeof line.text) line.text[line.length++] = *text++;
}

void AppendHex(CrashLine& line, uint64_t value, int digits) {
    char hex[2 + 16];
    hex[0] = '0';
    hex[1] = 'x';
    // A 64-bit value has 16 nibbles; the cap also keeps the digits inside hex and the shift at 60
    // or less.
    if (digits > 16) digits = 16;
    for (int i = 0; i < digits; ++i) {
        // Highest nibble first: for 0xC0000005 with 8 digits, i = 0 shifts by 28 and gives 12,
        // written as 'A' + 2, 'C'.
        const unsigned nibble = (value >> (4 * (digits - 1 - i))) & 0xF;
        hex[2 + i] = static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
    }
    for (int i = 0; i < 2 + digits && line.length < sizeof line.text; ++i) line.text[line.length++] = hex[i];
}

uint32_t ReportUnhandledException(uint32_t code, const void* address, CrashLine& line) {
    Append(line, "unhandled exception ");
    AppendHex(line, code, 8);
    Append(line, " at ");
    AppendHex(line, reinterpret_cast<uintptr_t>(address), 16);
    return code;
}
