// Loading and saving the settings file through the short-handle routines.
#include "settings/settings_file.h"

#include <cstring>

#include "contract/filter_settings.h"
#include "settings/short_file.h"

bool BuildSettingsPath(char (&path)[kSettingsPathBytes], const char* settingsDir) {
    // Measure no further than one byte past the limit: that is enough to
    // know the directory is too long.
    size_t dirBytes = 0;
    while (dirBytes <= kMaxSettingsDirBytes && settingsDir[dirBytes] != '\0') ++dirBytes;
    if (dirBytes > kMaxSettingsDirBytes) {
        path[0] = '\0';
        return false;
    }
    std::memcpy(path, settingsDir, dirBytes);
    std::memcpy(path + dirBytes, kSettingsFileName, sizeof(kSettingsFileName));
    return true;
}

int32_t LoadFilterSettings(const char* settingsDir) {
    char path[kSettingsPathBytes];
    const ShortFile file =
        BuildSettingsPath(path, settingsDir) ? OpenShortFileForRead(path) : kShortFileError;
    if (file == kShortFileError) {
        g_filterSettings.direction = 1;
        g_filterSettings.achromatic = 1;
        return 1;
    }
    // A shorter file replaces only as many leading bytes as it holds.
    ReadShortFile(file, &g_filterSettings, sizeof(g_filterSettings));
    CloseShortFile(file);
    return 1;
}

int32_t SaveFilterSettings(const char* settingsDir) {
    char path[kSettingsPathBytes];
    if (!BuildSettingsPath(path, settingsDir)) return 0;
    const ShortFile file = CreateShortFile(path);
    if (file == kShortFileError) return 0;
    const uint32_t written = WriteShortFile(file, &g_filterSettings, sizeof(g_filterSettings));
    CloseShortFile(file);
    return written == sizeof(g_filterSettings) ? 1 : 0;
}
