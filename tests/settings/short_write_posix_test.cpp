// A save whose write falls short is reported as a failure. Provoked
// natively by pointing the settings file at /dev/full, where every write
// fails with "no space left on device".
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "contract/filter_settings.h"
#include "settings/settings_file.h"
#include "tests/support/files.h"

TEST(SettingsShortWriteTest, FailedWriteReturnsZero) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    const TempFolder folder;
    ASSERT_EQ(symlink("/dev/full", (folder.Path() + "lm_focus.dat").c_str()), 0);
    g_filterSettings = FilterSettings{};
    EXPECT_EQ(SaveFilterSettings(folder.Path().c_str()), 0);
}
