// The settings file "lm_focus.dat": the 64 bytes of g_filterSettings, byte
// for byte, in the directory the host names (settingsDir already ends in
// its separator; none is inserted).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSettingsPathBytes = 256;       // the path buffer, terminator included
constexpr char kSettingsFileName[] = "lm_focus.dat";
// The longest settingsDir whose path still fits the buffer: 256 - 12 - 1.
constexpr size_t kMaxSettingsDirBytes = kSettingsPathBytes - (sizeof(kSettingsFileName) - 1) - 1;

// Writes settingsDir followed by "lm_focus.dat" and a zero byte into path.
// Returns false, leaving path an empty string, when settingsDir is longer
// than kMaxSettingsDirBytes: a path that does not fit is never cut short
// into the name of some other file.
bool BuildSettingsPath(char (&path)[kSettingsPathBytes], const char* settingsDir);

// Reads up to 64 bytes of the file over the record's leading bytes. When the
// file cannot be opened (or its path does not fit) direction and achromatic
// become 1 and the rest is left as it is. Always returns 1.
int32_t LoadFilterSettings(const char* settingsDir);

// Creates (or truncates) the file and writes the whole record. Returns 1
// when all 64 bytes were written, 0 when the path does not fit, the file
// cannot be created, or the write falls short.
int32_t SaveFilterSettings(const char* settingsDir);
