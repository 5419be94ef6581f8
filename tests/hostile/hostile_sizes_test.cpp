// FilterProc at the real DLL with image sizes no host should send: a width
// whose working block cannot be had, sizes below 1, and an image so tall
// that a 32-bit percentage would overflow.
#include <gtest/gtest.h>

#include <climits>

#include "tests/hostile/plugin_host.h"
#include "tests/support/files.h"

namespace {

// Routines for runs that must not reach the host at all. Touching a row
// 2147483647 pixels wide would take the machine's memory, so the first call
// ends the test program instead.
int32_t ForbiddenFetch(int32_t, int32_t, int32_t, uint8_t*, int32_t) {
    FailFast("FilterProc fetched a row although no working block can exist for this size");
}
int32_t ForbiddenStore(int32_t, int32_t, int32_t, uint8_t*, int32_t) {
    FailFast("FilterProc stored a row although no working block can exist for this size");
}

// FilterProc with routines that must not be called; the settings folder it
// is given must stay empty (a filter run writes no file).
int32_t RunWithoutHost(int32_t width, int32_t height, ProgressLog& log) {
    const RowProc fetch = ForbiddenFetch;
    const RowProc store = ForbiddenStore;
    const ImageInfo image = {width, height};
    const TempFolder folder;
    SetProgressLog(&log);
    const int32_t result =
        ThePlugin().filterProc(TheHostWindow(), &image, &store, &fetch, folder.Path().c_str());
    SetProgressLog(nullptr);
    EXPECT_TRUE(Listing(folder.Path()).empty());
    return result;
}

TEST(HostileSizes, WidthWhoseBlockCannotBeHadReturnsZeroAndCallsNothing) {
    ASSERT_NE(ThePlugin().filterProc, nullptr) << "LM_FOCUS.dll not loaded from beside the test";
    // What the system does with the request itself, for the record: the
    // test above stops the program if a block is handed out and used.
    const SIZE_T request = 28ull * INT32_MAX + 700;
    HGLOBAL probe = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, request);
    std::printf("GlobalAlloc(%llu bytes) -> %s\n", static_cast<unsigned long long>(request),
                probe != nullptr ? "a block (the guard routines stop the run if it is used)"
                                 : "no block");
    if (probe != nullptr) GlobalFree(probe);

    for (int32_t height : {1, 2, 7, INT32_MAX}) {
        ProgressLog log;
        EXPECT_EQ(RunWithoutHost(INT32_MAX, height, log), 0) << "height " << height;
        EXPECT_EQ(log.messages, 0) << "height " << height;
    }
}

TEST(HostileSizes, SizeBelowOneReturnsZeroAndCallsNothing) {
    ASSERT_NE(ThePlugin().filterProc, nullptr);
    const struct { int32_t width, height; } cases[] = {
        {0, 10}, {10, 0}, {-1, 10}, {10, -1}, {INT32_MIN, 1}, {1, INT32_MIN}, {0, 0},
        {INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, {0, INT32_MAX},
    };
    for (const auto& c : cases) {
        ProgressLog log;
        EXPECT_EQ(RunWithoutHost(c.width, c.height, log), 0) << c.width << " x " << c.height;
        EXPECT_EQ(log.messages, 0) << c.width << " x " << c.height;
    }
}

// A one-pixel-wide image of 22 million rows: past 21474836 rows, y * 100
// no longer fits 32 bits. The host checks each call as it comes instead of
// keeping a log, so the run needs no memory beyond one pixel.
struct TallHost {
    int32_t height = 0;
    int64_t fetches = 0;
    int64_t stores = 0;
    int64_t nextStore = 0;
    bool badCall = false;
};
TallHost* g_tall = nullptr;

int32_t TallFetch(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t extra) {
    ++g_tall->fetches;
    if (row < 0 || row >= g_tall->height || first != 0 || last != 0 || extra != -1) {
        g_tall->badCall = true;
    }
    const uint8_t value = static_cast<uint8_t>(row % 7 == 0 ? 200 : 30);
    pixels[0] = pixels[1] = pixels[2] = value;
    return 0;
}

int32_t TallStore(int32_t row, int32_t first, int32_t last, uint8_t*, int32_t extra) {
    ++g_tall->stores;
    if (row != g_tall->nextStore || first != 0 || last != 0 || extra != -1) g_tall->badCall = true;
    ++g_tall->nextStore;
    return 0;
}

TEST(HostileSizes, TwentyTwoMillionRowsKeepProgressWithinRangeAndInOrder) {
    ASSERT_NE(ThePlugin().filterProc, nullptr);
    TallHost host;
    host.height = 22000000;
    g_tall = &host;
    ProgressLog log;
    const RowProc fetch = TallFetch;
    const RowProc store = TallStore;
    const ImageInfo image = {1, host.height};
    const TempFolder folder;
    SetProgressLog(&log);
    const DWORD start = GetTickCount();
    const int32_t result =
        ThePlugin().filterProc(TheHostWindow(), &image, &store, &fetch, folder.Path().c_str());
    const DWORD elapsed = GetTickCount() - start;
    SetProgressLog(nullptr);
    g_tall = nullptr;
    std::printf("22000000 rows in %lu ms; progress %lld messages, %lld..%lld\n",
                static_cast<unsigned long>(elapsed), static_cast<long long>(log.running),
                static_cast<long long>(log.minPercent), static_cast<long long>(log.maxPercent));

    EXPECT_EQ(result, 1);
    EXPECT_FALSE(host.badCall) << "a fetch or store outside the fixed order";
    EXPECT_EQ(host.fetches, 1 + 2 * int64_t(host.height));
    EXPECT_EQ(host.stores, host.height);
    EXPECT_EQ(log.running, host.height / 5);  // one for every multiple of 5
    EXPECT_FALSE(log.wentBack);
    EXPECT_EQ(log.minPercent, 0);
    // The last report is before row 21999995: 21999995 * 100 / 22000000.
    EXPECT_EQ(log.maxPercent, 99);
    EXPECT_EQ(log.done, 1);
    EXPECT_EQ(log.otherCodes, 0);
    EXPECT_FALSE(log.doneBeforeEnd);
    EXPECT_TRUE(Listing(folder.Path()).empty());
}

}  // namespace
