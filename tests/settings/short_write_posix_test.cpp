// A save whose write falls short is reported as a failure. Provoked
// natively by pointing the settings file at /dev/full, where every write
// fails with "no space left on device".
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/filter_settings.h"
#include "settings/settings_file.h"
#include "tests/settings/temp_dir.h"

TEST(SettingsShortWriteTest, FailedWriteReturnsZero) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    const std::string dir = MakeTempDir();
    ASSERT_EQ(symlink("/dev/full", (dir + "lm_focus.dat").c_str()), 0);
    g_filterSettings = FilterSettings{};
    EXPECT_EQ(SaveFilterSettings(dir.c_str()), 0);
    RemoveTempDir(dir);
}
