// FilterGetTitle and FilterProc called through the real LM_FOCUS.dll: the
// nine title bytes and nothing past them, and a filter run through real row
// routines with a real window receiving the progress messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "tests/engine/test_host.h"
#include "tests/module/plugin.h"
#include "tests/settings/temp_dir.h"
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

TEST_F(EntryPointsTest, FilterRunsThroughRowRoutinesAndReportsToTheWindow) {
    const std::string dir = MakeTempDir();
    const RowProc fetch = TestFetchRow;
    const RowProc store = TestStoreRow;
    HWND window = OpenRecordingWindow();
    ASSERT_NE(window, nullptr);
    struct Size { int32_t width, height; };
    for (Size size : {Size{1, 1}, Size{7, 7}, Size{33, 12}, Size{2, 2}}) {
        TestHost host;
        FillRandom(host, size.width, size.height, 1234 + size.width);
        g_testHost = &host;
        const ImageInfo image = {size.width, size.height};
        EXPECT_EQ(filterProc(window, &image, &store, &fetch, dir.c_str()), 1);
        EXPECT_EQ(host.destination, ReferenceSharpen(host.source.data(), size.width, size.height))
            << size.width << "x" << size.height;
        ASSERT_FALSE(host.log.empty());
        EXPECT_EQ(host.log.back().kind, 'M');
        EXPECT_EQ(host.log.back().a, 0) << "closing message last";
        EXPECT_EQ(host.messages, (size.height + 4) / 5 + 1);
        for (const HostEvent& e : host.log) {
            if (e.kind != 'M') {
                EXPECT_EQ(e.extra, -1);
            }
        }
    }
    TestHost host;
    FillRandom(host, 3, 7, 5);
    g_testHost = &host;
    const ImageInfo image = {3, 7};
    filterProc(window, &image, &store, &fetch, dir.c_str());
    EXPECT_EQ(Sequence(host),
              "F0 M3:0 F0 F1 S0 F1 F2 S1 F2 F3 S2 F3 F4 S3 F4 F5 S4 M3:71 F5 F6 S5 F6 F6 S6 M0:0");
    g_testHost = nullptr;
    CloseRecordingWindow(window);

    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((dir + "lm_focus.dat").c_str(), &entry);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a filter run never touches the settings file";
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    RemoveTempDir(dir);
}

TEST_F(EntryPointsTest, SinglePixelGivesTheKernelsOwnNumbers) {
    TestHost host;
    host.width = 5;
    host.height = 5;
    host.source.assign(5 * 5 * 3, 0);
    for (int c = 0; c < 3; ++c) host.source[(2 * 5 + 2) * 3 + c] = 255;
    host.destination.assign(host.source.size(), 0xEE);
    g_testHost = &host;
    const RowProc fetch = TestFetchRow;
    const RowProc store = TestStoreRow;
    HWND window = OpenRecordingWindow();
    const ImageInfo image = {5, 5};
    EXPECT_EQ(filterProc(window, &image, &store, &fetch, ""), 1);
    CloseRecordingWindow(window);
    g_testHost = nullptr;
    auto at = [&](int x, int y) { return host.destination[(y * 5 + x) * 3 + 1]; };
    EXPECT_EQ(at(2, 2), 255);
    EXPECT_EQ(at(1, 2), 0);
    EXPECT_EQ(at(2, 1), 0);
    EXPECT_EQ(at(3, 2), 0);
    EXPECT_EQ(at(2, 3), 0);
    EXPECT_EQ(at(1, 1), 4);
    EXPECT_EQ(at(3, 3), 4);
    EXPECT_EQ(at(0, 0), 0);
}

}  // namespace
