// FilterGetTitle and FilterProc called through the real LM_FOCUS.dll: the
// nine title bytes and nothing past them, and a filter run through real row
// routines with a real window receiving the progress messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/plugin.h"
#include "tests/support/recording_host.h"
#include "tests/support/reference_sharpen.h"

namespace {

class EntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadPlugin();
        ASSERT_NE(module, nullptr);
        getTitle = PluginEntry<FilterGetTitleFn>(module, "FilterGetTitle");
        filterProc = PluginEntry<FilterProcFn>(module, "FilterProc");
        ASSERT_NE(getTitle, nullptr);
        ASSERT_NE(filterProc, nullptr);
    }
    void TearDown() override { UnloadPlugin(module); }
    HMODULE module = nullptr;
    FilterGetTitleFn getTitle = nullptr;
    FilterProcFn filterProc = nullptr;
};

TEST_F(EntryPointsTest, TitleIsNineShiftJisBytesAndNothingMore) {
    const uint8_t expected[9] = {0x83, 0x56, 0x83, 0x83, 0x81, 0x5B, 0x83, 0x76, 0x00};
    int dummy = 0;
    void* firsts[] = {nullptr, reinterpret_cast<void*>(1), reinterpret_cast<void*>(~uintptr_t(0)),
                      &dummy};
    for (void* first : firsts) {
        uint8_t storage[32];
        std::memset(storage, 0xCC, sizeof(storage));
        int32_t third[3] = {-7, -7, -7};
        int32_t fourth[3] = {-7, -7, -7};
        EXPECT_EQ(getTitle(first, reinterpret_cast<char*>(storage + 8), &third[1], &fourth[1]), 1);
        EXPECT_EQ(0, std::memcmp(storage + 8, expected, 9));
        for (int i = 0; i < 8; ++i) EXPECT_EQ(storage[i], 0xCC) << "byte before, " << i;
        for (int i = 17; i < 32; ++i) EXPECT_EQ(storage[i], 0xCC) << "byte after, " << i;
        EXPECT_EQ(third[1], 1);
        EXPECT_EQ(fourth[1], 10);
        EXPECT_EQ(third[0], -7);
        EXPECT_EQ(third[2], -7);
        EXPECT_EQ(fourth[0], -7);
        EXPECT_EQ(fourth[2], -7);
    }
}

// What only the exported FilterProc shows: it hands the store and fetch
// cells on in the right order (swapped, the output would be the input),
// the DLL's own build of the engine gives the sharpened image, the progress
// reaches a real window through SendMessageA, and settingsDir is not used.
// The call sequence and the arithmetic are engine_tests' cases (which run
// under Wine too).
TEST_F(EntryPointsTest, FilterRunsThroughRowRoutinesAndReportsToTheWindow) {
    const TempFolder folder;
    const RowProc fetch = TestFetchRow;
    const RowProc store = TestStoreRow;
    HostWindow window = OpenRecordingWindow();
    ASSERT_NE(window, nullptr);
    struct Size { int32_t width, height; };
    for (Size size : {Size{1, 1}, Size{7, 7}, Size{33, 12}}) {
        TestHost host;
        FillRandom(host, size.width, size.height, 1234 + size.width);
        g_testHost = &host;
        const ImageInfo image = {size.width, size.height};
        EXPECT_EQ(filterProc(window, &image, &store, &fetch, folder.Path().c_str()), 1);
        EXPECT_EQ(host.destination, ReferenceSharpen(host.source.data(), size.width, size.height))
            << size.width << "x" << size.height;
        EXPECT_EQ(host.messages, (size.height + 4) / 5 + 1) << "progress at the real window";
        ASSERT_FALSE(host.log.empty());
        EXPECT_EQ(host.log.back().kind, 'M');
        EXPECT_EQ(host.log.back().a, 0) << "closing message last";
    }
    g_testHost = nullptr;
    CloseRecordingWindow(window);
    EXPECT_TRUE(Listing(folder.Path()).empty()) << "a filter run never touches the settings file";
}

}  // namespace
