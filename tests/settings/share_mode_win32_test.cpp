// Loading opens the settings file denying others write access: while some
// other handle has the file open for writing the open fails, and the load
// falls back to the defaults as for an absent file. Readers do not get in
// the way. Windows only: POSIX files have no share modes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "contract/filter_settings.h"
#include "settings/settings_file.h"
#include "tests/support/files.h"

TEST(SettingsShareModeTest, AWriterElsewhereMeansDefaultsAReaderDoesNot) {
    const TempFolder folder;
    const std::string& dir = folder.Path();
    const std::string file = dir + "lm_focus.dat";
    ASSERT_TRUE(WriteBytes(file, Bytes(64, 0)));  // direction 0, achromatic 0

    struct Case { DWORD access; DWORD share; int32_t expected; };
    const Case cases[] = {
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 1},  // a writer: defaults
        {GENERIC_READ, FILE_SHARE_READ, 0},                      // a reader: the file
    };
    for (const Case& c : cases) {
        HANDLE other = CreateFileA(file.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        g_filterSettings = FilterSettings{};
        g_filterSettings.direction = 7;
        g_filterSettings.achromatic = 7;
        EXPECT_EQ(LoadFilterSettings(dir.c_str()), 1);
        EXPECT_EQ(g_filterSettings.direction, c.expected);
        EXPECT_EQ(g_filterSettings.achromatic, c.expected);
        CloseHandle(other);
    }
    g_filterSettings = FilterSettings{};
}
