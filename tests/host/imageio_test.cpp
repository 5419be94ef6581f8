// The shared host-side pieces on their own: the in-memory row routines
// refuse requests outside the image (a faulty module must not make the host
// write outside its buffer), and the progress bar ignores what it cannot
// draw.
#include <gtest/gtest.h>

#include <vector>

#include "imageio/memory_host.h"
#include "imageio/progress_bar.h"

namespace {

TEST(MemoryHost, ServesRowsAndRefusesRequestsOutsideTheImage) {
    std::vector<uint8_t> image(4 * 3 * 3);  // 4 x 3
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> before = image;
    ServeImage(image.data(), 4, 3);

    uint8_t row[16 * 3] = {};
    EXPECT_EQ(g_fetchRowCell(2, 0, 3, row, -1), 1);
    EXPECT_TRUE(std::equal(row, row + 12, before.begin() + 24));
    EXPECT_EQ(g_fetchRowCell(1, 1, 2, row, -1), 1);  // a part of a row
    EXPECT_TRUE(std::equal(row, row + 6, before.begin() + 15));

    const struct { int32_t row, first, last; } bad[] = {
        {-1, 0, 3}, {3, 0, 3}, {0, -1, 3}, {0, 0, 4}, {0, 2, 1}, {INT32_MIN, 0, 3}, {0, 0, INT32_MAX}};
    uint8_t marker[16 * 3];
    std::fill(std::begin(marker), std::end(marker), 0xAB);
    for (const auto& b : bad) {
        EXPECT_EQ(g_fetchRowCell(b.row, b.first, b.last, marker, -1), 0);
        EXPECT_EQ(g_storeRowCell(b.row, b.first, b.last, marker, -1), 0);
    }
    EXPECT_EQ(g_storeRowCell(0, 0, 3, nullptr, -1), 0);
    EXPECT_EQ(RefusedRowRequests(), 2 * 7 + 1);
    EXPECT_EQ(image, before);
    EXPECT_TRUE(std::all_of(std::begin(marker), std::end(marker), [](uint8_t v) { return v == 0xAB; }));

    uint8_t white[12];
    std::fill(std::begin(white), std::end(white), 255);
    EXPECT_EQ(g_storeRowCell(1, 0, 3, white, -1), 1);
    EXPECT_TRUE(std::all_of(image.begin() + 12, image.begin() + 24, [](uint8_t v) { return v == 255; }));
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 12, before.begin()));
}

TEST(ProgressBar, DrawsChangesOnlyAndEndsOnTheClosingMessage) {
    ProgressBar bar;
    EXPECT_EQ(ProgressUpdate(bar, 3, 0), "\r[--------------------]   0%");
    EXPECT_EQ(ProgressUpdate(bar, 3, 0), "");                 // no change
    EXPECT_EQ(ProgressUpdate(bar, 7, 50), "");                // not a progress code
    EXPECT_EQ(ProgressUpdate(bar, 3, 999), "\r[####################] 100%");  // clamped
    EXPECT_EQ(ProgressUpdate(bar, 3, -5), "\r[--------------------]   0%");
    EXPECT_EQ(ProgressUpdate(bar, 3, 71), "\r[##############------]  71%");
    EXPECT_EQ(ProgressUpdate(bar, 0, 0), "\r[####################] 100%\n");
    EXPECT_EQ(ProgressUpdate(bar, 0, 0), "");                 // closed once
    EXPECT_EQ(ProgressUpdate(bar, 3, 10), "");
}

}  // namespace
