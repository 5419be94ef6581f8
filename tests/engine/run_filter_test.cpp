// The driver as a host sees it: the order of fetches, stores and messages,
// the output against an independent whole-image sharpen, and the outcomes
// when the size is bad or no block can be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "contract/filter_settings.h"
#include "engine/run_filter.h"
#include "tests/support/recording_host.h"
#include "tests/support/reference_sharpen.h"

#if !defined(_WIN32)
#include "engine/platform_stub.h"
#endif

namespace {

// One filter run through the recording host. Natively the platform stub
// starts each run fresh (no failures, counters at zero); a test sets its
// failures after making the run and before Go().
struct FilterRun {
    TestHost host;
    RowProc fetchCell = TestFetchRow;
    RowProc storeCell = TestStoreRow;

    FilterRun() {
#if !defined(_WIN32)
        ResetStubPlatform();
#endif
    }

    // TestFetchRow and TestStoreRow are plain functions with no context argument, so the host
    // reaches them through the global g_testHost, which has to be set before the run begins.
    int32_t Go() {
        g_testHost = &host;
        HostWindow window = OpenRecordingWindow();
        const ImageInfo image = {host.width, host.height};
        // RunFilter takes the addresses of the cells, store before fetch. Both have the same type,
        // so swapping them would still compile.
        const int32_t result = RunFilter(window, &image, &storeCell, &fetchCell);
        CloseRecordingWindow(window);
        return result;
    }
};

TEST(RunFilter, CallSequenceForShortImages) {
    struct Case { int32_t height; const char* sequence; };
    // Row 0 is fetched once up front as its own upper neighbour. After that each row y fetches y
    // and y + 1, with the last row fetched twice where there is no row below. Height 7 reports
    // again at row 5: 5 * 100 / 7 = 71.
    const Case cases[] = {
        {1, "F0 M3:0 F0 F0 S0 M0:0"},
        {2, "F0 M3:0 F0 F1 S0 F1 F1 S1 M0:0"},
        {7, "F0 M3:0 F0 F1 S0 F1 F2 S1 F2 F3 S2 F3 F4 S3 F4 F5 S4 "
            "M3:71 F5 F6 S5 F6 F6 S6 M0:0"},
    };
    for (const Case& c : cases) {
        FilterRun run;
        FillRandom(run.host, 4, c.height, 7);
        EXPECT_EQ(run.Go(), 1);
        EXPECT_EQ(Sequence(run.host), c.sequence) << "height " << c.height;
        for (const HostEvent& e : run.host.log) {
            if (e.kind == 'M') continue;
            EXPECT_EQ(e.b, 0);  // first column
            EXPECT_EQ(e.c, 3);  // last column, inclusive
            EXPECT_EQ(e.extra, -1);
        }
    }
}

TEST(RunFilter, OutputMatchesAnIndependentWholeImageSharpen) {
    // Width or height 1 makes a pixel its own neighbour on both sides, so these sizes exercise the
    // edge repeat in each direction.
    const int32_t sizes[][2] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {13, 7}, {64, 33}};
    for (const auto& size : sizes) {
        FilterRun run;
        FillRandom(run.host, size[0], size[1], 1000 + size[0] * 31 + size[1]);
        ASSERT_EQ(run.Go(), 1);
        EXPECT_EQ(run.host.destination,
                  ReferenceSharpen(run.host.source.data(), size[0], size[1]))
            << size[0] << " x " << size[1];
    }
}

// Storing in place works because row y is stored only after y and y + 1 have been fetched, and row
// y - 1 is not fetched again. A driver that refetched the row above would read sharpened bytes.
TEST(RunFilter, HostStoringIntoItsSourceImageGetsTheSameOutput) {
    FilterRun apart, shared;
    FillRandom(apart.host, 17, 11, 42);
    FillRandom(shared.host, 17, 11, 42);
    shared.host.sharedImage = true;
    ASSERT_EQ(apart.Go(), 1);
    ASSERT_EQ(shared.Go(), 1);
    EXPECT_EQ(shared.host.source, apart.host.destination);
}

TEST(RunFilter, ProgressIsTheTruncatedPercentageEveryFifthRow) {
    FilterRun run;
    FillRandom(run.host, 3, 23, 5);
    run.host.logRows = false;
    ASSERT_EQ(run.Go(), 1);
    // Rows 0, 5, 10, 15 and 20 of 23: 500 / 23 = 21.7 gives 21, and 2000 / 23 = 86.9 gives 86.
    EXPECT_EQ(Sequence(run.host), "M3:0 M3:21 M3:43 M3:65 M3:86 M0:0");
}

TEST(RunFilter, ProgressStaysExactWhereAThirtyTwoBitProductWouldOverflow) {
    // y * 100 passes INT32_MAX from y = 21,474,837 on.
    EXPECT_EQ(ProgressPercent(21474837, 30000000), 71);
    // Even the last row of the tallest image stays below 100, because the quotient is truncated.
    EXPECT_EQ(ProgressPercent(INT32_MAX - 1, INT32_MAX), 99);
    EXPECT_EQ(ProgressPercent(2000000000, INT32_MAX), 93);
}

// The host's routine is read from its cell at every call.
RowProc* g_storeCellToSwap = nullptr;
int g_otherStores = 0;
// The running count is also the return value, so these stores return 1 to 6, and the run is still
// expected to end with 1.
int32_t OtherStore(int32_t, int32_t, int32_t, uint8_t*, int32_t) { return ++g_otherStores; }
int32_t StoreThenSwap(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t extra) {
    TestStoreRow(row, first, last, pixels, extra);
    // The swap comes after row 2 has been recorded, so that row still counts as an 'S' event and
    // row 3 is the first to reach OtherStore.
    if (row == 2) *g_storeCellToSwap = OtherStore;
    return 0;
}

TEST(RunFilter, RoutineSwappedInItsCellIsUsedFromTheNextCall) {
    FilterRun run;
    FillRandom(run.host, 5, 9, 3);
    run.storeCell = StoreThenSwap;
    // StoreThenSwap writes through this pointer, so it must be set before Go().
    g_storeCellToSwap = &run.storeCell;
    g_otherStores = 0;
    ASSERT_EQ(run.Go(), 1);
    EXPECT_EQ(std::count_if(run.host.log.begin(), run.host.log.end(),
                            [](const HostEvent& e) { return e.kind == 'S'; }),
              3);  // rows 0, 1, 2
    EXPECT_EQ(g_otherStores, 6);  // rows 3 to 8
}

TEST(RunFilter, SizeBelowOneDoesNothing) {
    const int32_t sizes[][2] = {{0, 5}, {5, 0}, {-1, 3}, {3, -7}, {INT32_MIN, 1}};
    for (const auto& size : sizes) {
        FilterRun run;
        run.host.width = size[0];
        // The size is set directly, without FillRandom, since the run must end before it asks for
        // a pixel.
        run.host.height = size[1];
        EXPECT_EQ(run.Go(), 0) << size[0] << " x " << size[1];
        EXPECT_TRUE(run.host.log.empty());
    }
}

// Fields 0 to 13 as every run must leave them, written out here rather than
// taken from the engine's own constant.
const int32_t kSharpenFields[14] = {2, -94, 2, -94, 488, -94, 2, -94, 2, 0, 120, 1, 1, 1};

void ExpectSharpenFields(const FilterSettings& settings) {
    int32_t fields[16];
    // Copies the record as sixteen 32-bit fields; the loop compares just the first fourteen,
    // leaving the last two to the caller.
    std::memcpy(fields, &settings, sizeof(fields));
    for (int i = 0; i < 14; ++i) EXPECT_EQ(fields[i], kSharpenFields[i]) << "field " << i;
}

TEST(RunFilter, SetsTheSharpenValuesAndLeavesTheDialogFields) {
    g_filterSettings = {};
    // Each of the fourteen checked fields starts at a value other than its sharpen value (taps 9,
    // divisor 0, bias 7, flags 0 or 5), so one the run failed to write would show.
    for (int32_t& field : g_filterSettings.taps) field = 9;
    g_filterSettings.bias = 7;
    g_filterSettings.applyChannel1 = 5;
    g_filterSettings.direction = 5;
    g_filterSettings.achromatic = -3;
    FilterRun run;
    FillRandom(run.host, 2, 2, 1);
    ASSERT_EQ(run.Go(), 1);
    ExpectSharpenFields(g_filterSettings);
    EXPECT_EQ(g_filterSettings.direction, 5);
    EXPECT_EQ(g_filterSettings.achromatic, -3);
}

#if !defined(_WIN32)
// Allocation outcomes, observed through the native stand-in.

TEST(RunFilter, NoBlockMeansNoFetchStoreOrMessage) {
    for (bool failLock : {false, true}) {
        // Starting from zeros shows, in the last check of the loop, that the sharpen values are
        // written even when the run gets no block.
        g_filterSettings = {};
        FilterRun run;
        FillRandom(run.host, 8, 8, 9);
        const std::vector<uint8_t> before = run.host.destination;
        // The first pass refuses the allocation; the second grants it and refuses the lock, the
        // case where a block exists and must be given back.
        Stub().failAllocate = !failLock;
        Stub().failLock = failLock;
        EXPECT_EQ(run.Go(), 0);
        EXPECT_TRUE(run.host.log.empty());
        EXPECT_EQ(run.host.messages, 0);
        EXPECT_EQ(run.host.destination, before);
        EXPECT_EQ(Stub().liveBlocks, 0) << "a block that was not locked is freed";
        ExpectSharpenFields(g_filterSettings);
    }
}

TEST(RunFilter, BlockIsSizedFromTheWidthInSixtyFourBits) {
    const int32_t widths[] = {1, 4096, INT32_MAX};
    for (int32_t width : widths) {
        FilterRun run;
        run.host.width = width;
        run.host.height = 3;
        // Refusing the allocation lets the largest width be tested without memory or pixels, as
        // the request is recorded all the same.
        Stub().failAllocate = true;
        EXPECT_EQ(run.Go(), 0);
        // For INT32_MAX this is 60,129,542,816 bytes; the same sum in 32 bits would wrap to 672.
        EXPECT_EQ(Stub().lastRequest, 28 * uint64_t(width) + 700);
    }
}

TEST(RunFilter, OneBlockPerRunFreedAtTheEnd) {
    FilterRun run;
    FillRandom(run.host, 10, 12, 4);
    ASSERT_EQ(run.Go(), 1);
    EXPECT_EQ(Stub().allocations, 1);
    EXPECT_EQ(Stub().liveBlocks, 0);
}
#endif

}  // namespace
