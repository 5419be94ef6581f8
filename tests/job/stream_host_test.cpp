// The streaming host between a module and the codecs: the real filter over
// every row layout, modules that fetch and store in odd orders, requests
// outside the image, and failures that are latched and end the run fast;
// each on one thread and overlapped (decoder and encoder on threads of
// their own, rows handed over in groups), where slow stages must not make
// the rows in between pile up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/run_filter.h"
#include "tests/support/fake_codecs.h"
#include "tests/support/reference_sharpen.h"
#include "job/message.h"
#include "job/stream_host.h"

namespace {

ImageHeader HeaderOf(const Pixels& image) {
    ImageHeader header;
    header.width = image.width;
    header.height = image.height;
    header.channels = image.channels;
    return header;
}

// What the encoder must receive: the reference sharpen of the filter's view,
// one channel for grey, the source's alpha put back.
std::vector<uint8_t> Expected(const Pixels& source) {
    const std::vector<uint8_t> rgb = RgbOf(source);
    const std::vector<uint8_t> sharp = ReferenceSharpen(rgb.data(), source.width, source.height);
    std::vector<uint8_t> out;
    const size_t pixels = static_cast<size_t>(source.width) * source.height;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* s = &sharp[3 * i];
        const uint8_t alpha = source.data[i * source.channels + source.channels - 1];
        switch (source.channels) {
            case 1: out.push_back(s[0]); break;
            case 2: out.insert(out.end(), {s[0], alpha}); break;
            case 3: out.insert(out.end(), s, s + 3); break;
            default: out.insert(out.end(), {s[0], s[1], s[2], alpha}); break;
        }
    }
    return out;
}

// One run set up over memory; the test drives the cells as a module would.
struct StreamFixture {
    Pixels image;
    MemoryDecoder decoder;
    MemoryEncoder encoder;
    StreamHost stream;
    bool overlapped = false;
    StreamFixture(const Pixels& source, bool overlapped) : image(source), overlapped(overlapped) {
        decoder.image = &image;
        encoder.ReadyFor(HeaderOf(image));
    }
    bool Begin() { return stream.Begin(decoder, encoder, HeaderOf(image), overlapped); }
    StreamResult End() { return stream.End(); }
    // The rows a group of this image's rows holds, when overlapped.
    int32_t GroupOf() const { return GroupRows(LayoutOf(HeaderOf(image))); }
    int32_t Fetch(int32_t row, uint8_t* pixels) {
        return g_streamFetchCell(row, 0, image.width - 1, pixels, -1);
    }
    int32_t Store(int32_t row, uint8_t* pixels) {
        return g_streamStoreCell(row, 0, image.width - 1, pixels, -1);
    }
};

// The cases that hold for both ways of running, once each way.
class StreamHostBothWays : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(, StreamHostBothWays, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Overlapped" : "OneThread";
                         });

TEST_P(StreamHostBothWays, RealFilterOverEveryRowLayout) {
    const struct { int32_t w, h; } sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {19, 13}, {64, 3}};
    for (int channels = 1; channels <= 4; ++channels) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(size.w) + "x" +
                         std::to_string(size.h));
            StreamFixture f(TestPixels(size.w, size.h, channels, 31u * size.w + size.h + channels), GetParam());
            ASSERT_TRUE(f.Begin());
            const ImageInfo info = {size.w, size.h};
            ASSERT_EQ(RunFilter(nullptr, &info, &g_streamStoreCell, &g_streamFetchCell), 1);
            const StreamResult result = f.End();
            EXPECT_EQ(result.failure, StreamFailure::None) << result.message;
            EXPECT_EQ(result.rowsWritten, size.h);
            EXPECT_EQ(result.refusedRequests, 0);
            // The filter's fetch order never falls behind the ring: one pass.
            EXPECT_EQ(result.restarts, 0);
            EXPECT_EQ(f.decoder.reads, size.h);
            EXPECT_EQ(f.encoder.written, Expected(f.image));
        }
    }
}

// Grey rows reach the filter as R = G = B, and the filter keeps them so:
// that is why the host may take one channel back.
TEST(StreamHost, FilterKeepsGreyPixelsGrey) {
    static std::vector<uint8_t> g_rgb;
    static int32_t g_width = 0;
    static bool g_allGrey = true;
    const Pixels grey = TestPixels(23, 17, 1, 5);
    g_rgb = RgbOf(grey);
    g_width = grey.width;
    g_allGrey = true;
    const RowProc fetch = [](int32_t row, int32_t, int32_t, uint8_t* pixels, int32_t) -> int32_t {
        std::memcpy(pixels, &g_rgb[3 * static_cast<size_t>(row) * g_width], 3 * static_cast<size_t>(g_width));
        return 1;
    };
    const RowProc store = [](int32_t, int32_t, int32_t, uint8_t* pixels, int32_t) -> int32_t {
        for (int32_t x = 0; x < g_width; ++x) {
            const uint8_t* p = pixels + 3 * x;
            g_allGrey = g_allGrey && p[0] == p[1] && p[1] == p[2];
        }
        return 1;
    };
    const ImageInfo info = {grey.width, grey.height};
    ASSERT_EQ(RunFilter(nullptr, &info, &store, &fetch), 1);
    EXPECT_TRUE(g_allGrey);
}

TEST_P(StreamHostBothWays, ServesAnyFetchOrderAndRestartsForRowsBehindTheRing) {
    for (int channels : {1, 4}) {
        SCOPED_TRACE(channels);
        StreamFixture f(TestPixels(9, 12, channels, 77), GetParam());
        const std::vector<uint8_t> rgb = RgbOf(f.image);
        ASSERT_TRUE(f.Begin());
        // Last row first, then backwards, then a scatter with repeats.
        std::vector<int32_t> order;
        for (int32_t y = f.image.height - 1; y >= 0; --y) order.push_back(y);
        for (int32_t y : {5, 5, 0, 11, 3, 4, 3, 10, 2}) order.push_back(y);
        std::vector<uint8_t> row(3 * 9);
        for (int32_t y : order) {
            SCOPED_TRACE(y);
            std::fill(row.begin(), row.end(), 0xEE);
            ASSERT_EQ(f.Fetch(y, row.data()), 1);
            EXPECT_TRUE(std::equal(row.begin(), row.end(), rgb.begin() + 3 * 9 * y));
        }
        // Stores of the rows as fetched, in order; the alpha of rows that
        // have left the ring comes from the host's own store, not from the
        // decoder again.
        for (int32_t y = 0; y < f.image.height; ++y) {
            std::copy(rgb.begin() + 3 * 9 * y, rgb.begin() + 3 * 9 * (y + 1), row.begin());
            ASSERT_EQ(f.Store(y, row.data()), 1);
        }
        const StreamResult result = f.End();
        EXPECT_EQ(result.failure, StreamFailure::None) << result.message;
        EXPECT_GT(result.restarts, 0);
        EXPECT_EQ(result.restarts, f.decoder.restarts);
        EXPECT_EQ(f.encoder.written, f.image.data);  // unfiltered rows back: the source exactly
    }
}

// The alpha of a row comes from the host's own store, kept from the row's
// decoding for as long as the row can be stored: nothing goes back to the
// decoder for it, however far the row has left the ring. A row with alpha
// fetched further ahead than the host could take it has no alpha kept, and
// storing it is an order failure.
TEST_P(StreamHostBothWays, AlphaIsKeptForTheRowsThatCanBeStored) {
    for (int channels : {2, 4}) {
        SCOPED_TRACE(channels);
        // All rows fetched first, then all stored: every row within reach.
        {
            StreamFixture f(TestPixels(7, kStreamAlphaRows, channels, 40 + channels), GetParam());
            const std::vector<uint8_t> rgb = RgbOf(f.image);
            ASSERT_TRUE(f.Begin());
            std::vector<uint8_t> row(3 * 7);
            for (int32_t y = 0; y < f.image.height; ++y) ASSERT_EQ(f.Fetch(y, row.data()), 1);
            for (int32_t y = 0; y < f.image.height; ++y) {
                std::copy(rgb.begin() + 21 * y, rgb.begin() + 21 * (y + 1), row.begin());
                ASSERT_EQ(f.Store(y, row.data()), 1) << y;
            }
            const StreamResult result = f.End();
            EXPECT_EQ(result.failure, StreamFailure::None) << result.message;
            EXPECT_EQ(f.decoder.restarts, 0);
            EXPECT_EQ(f.decoder.reads, f.image.height);
            EXPECT_EQ(f.encoder.written, f.image.data);
        }
        // One row more than the store holds: the last row's alpha went by.
        {
            StreamFixture f(TestPixels(7, kStreamAlphaRows + 3, channels, 50 + channels), GetParam());
            const std::vector<uint8_t> rgb = RgbOf(f.image);
            ASSERT_TRUE(f.Begin());
            std::vector<uint8_t> row(3 * 7);
            for (int32_t y = 0; y < f.image.height; ++y) ASSERT_EQ(f.Fetch(y, row.data()), 1);
            int32_t accepted = 0;
            for (int32_t y = 0; y < f.image.height; ++y) {
                std::copy(rgb.begin() + 21 * y, rgb.begin() + 21 * (y + 1), row.begin());
                accepted += f.Store(y, row.data());
            }
            const StreamResult result = f.End();
            EXPECT_EQ(result.failure, StreamFailure::Order);
            EXPECT_EQ(result.failedRow, kStreamAlphaRows);
            EXPECT_NE(Render(result.message, Language::English).find("stored row 17 without fetching it"),
                      std::string::npos)
                << result.message;
            EXPECT_EQ(accepted, kStreamAlphaRows);
            EXPECT_EQ(result.rowsWritten, kStreamAlphaRows);
            EXPECT_EQ(f.decoder.restarts, 0);
        }
    }
}

TEST_P(StreamHostBothWays, StoresAheadOfTheirTurnAreHeldUpToTheBound) {
    const int32_t height = kStreamHeldRows + 4;
    // Pairs swapped: each row comes one step early, and is held.
    {
        StreamFixture f(TestPixels(5, height, 3, 8), GetParam());
        ASSERT_TRUE(f.Begin());
        std::vector<uint8_t> row(15);
        for (int32_t y = 0; y < height; y += 2) {
            for (int32_t r : {y + 1, y}) {
                std::copy(f.image.Row(r), f.image.Row(r) + 15, row.begin());
                ASSERT_EQ(f.Store(r, row.data()), 1) << r;
            }
        }
        const StreamResult result = f.End();
        EXPECT_EQ(result.failure, StreamFailure::None) << result.message;
        EXPECT_EQ(f.encoder.written, f.image.data);
    }
    // Backwards: more rows ahead than the host holds is an order failure,
    // latched; nothing reaches the encoder and later stores are refused.
    {
        StreamFixture f(TestPixels(5, height, 3, 8), GetParam());
        ASSERT_TRUE(f.Begin());
        std::vector<uint8_t> row(15, 1);
        int32_t accepted = 0;
        for (int32_t y = height - 1; y >= 0; --y) accepted += f.Store(y, row.data());
        const StreamResult result = f.End();
        EXPECT_EQ(result.failure, StreamFailure::Order);
        EXPECT_EQ(result.failedRow, height - 1 - kStreamHeldRows);
        EXPECT_NE(Render(result.message, Language::English).find("stored row"), std::string::npos) << result.message;
        EXPECT_EQ(accepted, kStreamHeldRows);
        EXPECT_EQ(result.rowsWritten, 0);
        EXPECT_TRUE(f.encoder.written.empty());
    }
}

TEST_P(StreamHostBothWays, SecondStoreOfARowIsRefused) {
    StreamFixture f(TestPixels(4, 3, 3, 2), GetParam());
    ASSERT_TRUE(f.Begin());
    std::vector<uint8_t> first(12, 10), again(12, 99);
    EXPECT_EQ(f.Store(0, first.data()), 1);
    EXPECT_EQ(f.Store(0, again.data()), 0);  // written already
    EXPECT_EQ(f.Store(2, first.data()), 1);  // held
    EXPECT_EQ(f.Store(2, again.data()), 0);  // held already
    EXPECT_EQ(f.Store(1, first.data()), 1);
    const StreamResult result = f.End();
    EXPECT_EQ(result.failure, StreamFailure::None);
    EXPECT_EQ(result.refusedRequests, 2);
    EXPECT_EQ(f.encoder.written, std::vector<uint8_t>(36, 10));
}

TEST_P(StreamHostBothWays, RequestsOutsideTheImageAreRefusedAndTouchNothing) {
    StreamFixture f(TestPixels(4, 3, 4, 6), GetParam());
    ASSERT_TRUE(f.Begin());
    const struct { int32_t row, first, last; } bad[] = {
        {-1, 0, 3}, {3, 0, 3}, {INT32_MIN, 0, 3}, {INT32_MAX, 0, 3},
        {0, 1, 3},  {0, 0, 2}, {0, 0, 4},         {0, -1, 3}, {0, 3, 0}, {0, 0, INT32_MAX}};
    uint8_t marker[64];
    std::fill(std::begin(marker), std::end(marker), 0xAB);
    for (const auto& b : bad) {
        EXPECT_EQ(g_streamFetchCell(b.row, b.first, b.last, marker, -1), 0);
        EXPECT_EQ(g_streamStoreCell(b.row, b.first, b.last, marker, -1), 0);
    }
    EXPECT_EQ(g_streamFetchCell(0, 0, 3, nullptr, -1), 0);
    EXPECT_EQ(g_streamStoreCell(0, 0, 3, nullptr, -1), 0);
    EXPECT_TRUE(std::all_of(std::begin(marker), std::end(marker), [](uint8_t v) { return v == 0xAB; }));
    const StreamResult result = f.End();
    EXPECT_EQ(result.refusedRequests, 2 * 10 + 2);
    EXPECT_EQ(result.failure, StreamFailure::None);
    // Overlapped, the decode thread reads ahead from the start, but never
    // past the last row.
    EXPECT_LE(f.decoder.reads, GetParam() ? f.image.height : 0);
    EXPECT_EQ(f.encoder.writes, 0);

    // With no run at all, the cells refuse everything.
    EXPECT_EQ(g_streamFetchCell(0, 0, 3, marker, -1), 0);
    EXPECT_EQ(g_streamStoreCell(0, 0, 3, marker, -1), 0);
}

TEST_P(StreamHostBothWays, FirstDecodeFailureIsLatchedAndTheRunEndsFast) {
    // Inside the first group of 64 narrow rows, at the ends of one, in a
    // later one.
    for (int32_t failAt : {5, 63, 64, 65, 130}) {
        SCOPED_TRACE(failAt);
        StreamFixture f(TestPixels(6, 200, 3, 12), GetParam());
        f.decoder.failAtRow = failAt;
        ASSERT_TRUE(f.Begin());
        const ImageInfo info = {6, 200};
        // The filter runs to its end; after the failure it gets zero rows.
        ASSERT_EQ(RunFilter(nullptr, &info, &g_streamStoreCell, &g_streamFetchCell), 1);
        const StreamResult result = f.End();
        EXPECT_EQ(result.failure, StreamFailure::Decode);
        EXPECT_EQ(result.failedRow, failAt);
        EXPECT_EQ(result.message, LegacyText("damaged at row " + std::to_string(failAt)));
        EXPECT_EQ(f.decoder.reads, failAt + 1);  // never asked again, nor read ahead past it
        EXPECT_EQ(f.decoder.restarts, 0);
        // Row y is stored after row y + 1 is fetched: rows up to failAt - 2
        // were written; nothing after the failure.
        EXPECT_EQ(result.rowsWritten, failAt - 1);
        EXPECT_EQ(f.encoder.writes, failAt - 1);
    }

    // A fetch after the failure fills the row with zeros.
    StreamFixture g(TestPixels(3, 4, 3, 1), GetParam());
    g.decoder.failAtRow = 0;
    ASSERT_TRUE(g.Begin());
    uint8_t row[9];
    std::fill(std::begin(row), std::end(row), 0x55);
    EXPECT_EQ(g.Fetch(2, row), 1);
    EXPECT_TRUE(std::all_of(std::begin(row), std::end(row), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(g.Store(0, row), 0);
    EXPECT_EQ(g.End().failure, StreamFailure::Decode);
}

// A damaged row further on is no failure until the filter gets there, even
// when the decode thread has met it already; a restart behind the ring
// starts clean, and the failure comes at its row when it is reached.
TEST_P(StreamHostBothWays, ADecodeFailureAheadCountsOnlyWhenReached) {
    StreamFixture f(TestPixels(5, 12, 4, 30), GetParam());
    f.decoder.failAtRow = 10;
    const std::vector<uint8_t> rgb = RgbOf(f.image);
    ASSERT_TRUE(f.Begin());
    std::vector<uint8_t> row(15);
    for (int32_t y : {5, 0, 9}) {
        SCOPED_TRACE(y);
        ASSERT_EQ(f.Fetch(y, row.data()), 1);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), rgb.begin() + 15 * y));
    }
    std::fill(row.begin(), row.end(), 0x77);
    ASSERT_EQ(f.Fetch(11, row.data()), 1);
    EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t v) { return v == 0; }));
    const StreamResult result = f.End();
    EXPECT_EQ(result.failure, StreamFailure::Decode);
    EXPECT_EQ(result.failedRow, 10);
    EXPECT_EQ(result.message, LegacyText("damaged at row 10"));
    EXPECT_EQ(result.restarts, 1);
    EXPECT_EQ(f.decoder.restarts, 1);
}

TEST_P(StreamHostBothWays, FirstEncodeFailureIsLatchedAndStoresStop) {
    const int32_t failAt = 3;
    StreamFixture f(TestPixels(6, 2000, 2, 4), GetParam());
    f.encoder.failAtRow = failAt;
    ASSERT_TRUE(f.Begin());
    const ImageInfo info = {6, 2000};
    ASSERT_EQ(RunFilter(nullptr, &info, &g_streamStoreCell, &g_streamFetchCell), 1);
    const StreamResult result = f.End();
    EXPECT_EQ(result.failure, StreamFailure::Encode);
    EXPECT_EQ(result.failedRow, failAt);
    EXPECT_EQ(result.message, LegacyText("No space left on device"));
    EXPECT_EQ(result.rowsWritten, failAt);
    EXPECT_EQ(f.encoder.writes, failAt + 1);  // the failed one, then no more
    // The decoder is not driven on after the failure either. Overlapped, the
    // filter's thread sees the failure once the encode queue would take no
    // more (its groups, and the row after, fetched), and the decode thread
    // stops with at most its queue and the group it reads ahead of that.
    if (GetParam()) {
        // Narrow rows go 64 to a group; each queue holds eight groups and one
        // is being filled beside it: 576 rows a side, far below the height.
        EXPECT_EQ(f.GroupOf(), 64);
        EXPECT_LE(f.decoder.reads, failAt + 2 * 576);
    } else {
        EXPECT_EQ(f.decoder.reads, failAt + 2);
    }
}

// Stores straight after an encode failure: on one thread the failed store
// itself is refused; overlapped the failure shows at the next hand-over of
// a group, but never after more than the queue holds, and nothing after the
// failed row is written.
TEST_P(StreamHostBothWays, StoresAfterAnEncodeFailureAreRefusedWithinTheQueue) {
    for (int32_t failAt : {0, 1, 5, 300}) {
        SCOPED_TRACE(failAt);
        StreamFixture f(TestPixels(4, 1000, 3, 9), GetParam());
        f.encoder.failAtRow = failAt;
        ASSERT_TRUE(f.Begin());
        int32_t accepted = 0;
        for (int32_t y = 0; y < f.image.height; ++y) {
            std::vector<uint8_t> row(f.image.Row(y), f.image.Row(y) + 12);
            accepted += f.Store(y, row.data());
        }
        const StreamResult result = f.End();
        EXPECT_EQ(result.failure, StreamFailure::Encode);
        EXPECT_EQ(result.failedRow, failAt);
        EXPECT_EQ(result.rowsWritten, failAt);
        EXPECT_EQ(f.encoder.writes, failAt + 1);
        // Every store not accepted was refused, but for the one that met
        // the failure (on one thread always; overlapped when the failure
        // showed while it waited for room in the queue).
        EXPECT_GE(result.refusedRequests, f.image.height - accepted - 1);
        EXPECT_LE(result.refusedRequests, f.image.height - accepted - (GetParam() ? 0 : 1));
        EXPECT_EQ(f.encoder.written,
                  std::vector<uint8_t>(f.image.data.begin(), f.image.data.begin() + 12 * failAt));
        if (GetParam()) {
            // The failed row's group of 64 and the queue's seven others;
            // the next hand-over meets the failure.
            EXPECT_EQ(f.GroupOf(), 64);
            EXPECT_GE(accepted, failAt + 1);
            EXPECT_LE(accepted, (failAt / 64 + 8) * 64);
        } else {
            EXPECT_EQ(accepted, failAt);
        }
    }
}

TEST_P(StreamHostBothWays, RefusesImpossibleHeaders) {
    Pixels image = TestPixels(2, 2, 3, 1);
    MemoryDecoder decoder;
    decoder.image = &image;
    MemoryEncoder encoder;
    const struct { int32_t w, h; int channels; } bad[] = {{0, 2, 3}, {2, 0, 3}, {-1, 2, 3}, {2, 2, 0}, {2, 2, 5}};
    for (const auto& b : bad) {
        ImageHeader header;
        header.width = b.w;
        header.height = b.h;
        header.channels = b.channels;
        StreamHost stream;
        EXPECT_FALSE(stream.Begin(decoder, encoder, header, GetParam()));
        uint8_t row[16] = {};
        EXPECT_EQ(g_streamFetchCell(0, 0, 1, row, -1), 0);
        EXPECT_EQ(stream.End().failure, StreamFailure::Decode);
    }
}

// A group is 64 KiB of rows or 64 rows, whichever is fewer, and never
// empty: narrow rows cross in company, a row wider than 64 KiB alone.
TEST(StreamHost, GroupsHoldAboutSixtyFourKibOrSixtyFourRows) {
    const struct { int32_t width; int channels; int32_t rows; } cases[] = {
        {1, 1, 64}, {16, 3, 64}, {16, 4, 64}, {341, 3, 64}, {342, 3, 63}, {4000, 3, 5},
        {4000, 4, 4}, {8660, 3, 2}, {21845, 3, 1}, {30000, 4, 1}, {kStreamGroupBytes, 1, 1}};
    for (const auto& c : cases) {
        ImageHeader header;
        header.width = c.width;
        header.height = 10;
        header.channels = c.channels;
        EXPECT_EQ(GroupRows(LayoutOf(header)), c.rows) << c.width << " x " << c.channels;
    }
}

// Threads pay from about a megapixel: smaller images, and any at -j 1, run
// on the filter's thread alone.
TEST(StreamHost, OnlyImagesOfAMegapixelOrMoreAreOverlapped) {
    const struct { int32_t width, height; int threads; bool overlapped; } cases[] = {
        {1024, 1024, 2, true}, {1024, 1023, 8, false}, {16, 15000, 8, false}, {16, 65536, 2, true},
        {4000, 3000, 1, false}, {4000, 3000, 15, true}, {0, 5000000, 8, false}};
    for (const auto& c : cases) {
        ImageHeader header;
        header.width = c.width;
        header.height = c.height;
        EXPECT_EQ(OverlapPays(header, c.threads), c.overlapped)
            << c.width << " x " << c.height << ", " << c.threads << " threads";
    }
}

// How far apart the stages of an overlapped run get, seen from outside: the
// rows read from the decoder and not yet fetched, and the rows the filter
// has begun to store and the encoder not yet taken, are all the rows the
// host holds in between. They must stay at the queues' bound however slow
// one stage is and however tall the image.
struct Watch {
    std::atomic<int32_t> fetched{0};      // the highest row fetched, + 1
    std::atomic<int32_t> storesBegun{0};
    int32_t mostDecodedAhead = 0;         // on the decode thread
    int32_t mostStoredAhead = 0;          // on the encode thread
    int slowFilter = 0;                   // busy work for each fetch
    int slowEncoder = 0;                  // busy work for each row written
};
Watch g_watch;

void BusyWork(int steps) {
    for (volatile int i = 0; i < steps; ++i) {
    }
}

struct WatchedDecoder : MemoryDecoder {
    bool ReadRow(uint8_t* row, Message& error) override {
        g_watch.mostDecodedAhead = std::max(g_watch.mostDecodedAhead, reads + 1 - g_watch.fetched.load());
        return MemoryDecoder::ReadRow(row, error);
    }
};

struct SlowEncoder : MemoryEncoder {
    bool WriteRow(const uint8_t* row, Message& error) override {
        g_watch.mostStoredAhead = std::max(g_watch.mostStoredAhead, g_watch.storesBegun.load() - writes);
        BusyWork(g_watch.slowEncoder);
        return MemoryEncoder::WriteRow(row, error);
    }
};

int32_t WatchedFetch(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t plane) {
    BusyWork(g_watch.slowFilter);
    const int32_t done = g_streamFetchCell(row, first, last, pixels, plane);
    if (row + 1 > g_watch.fetched) g_watch.fetched = row + 1;
    return done;
}

int32_t WatchedStore(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t plane) {
    ++g_watch.storesBegun;
    return g_streamStoreCell(row, first, last, pixels, plane);
}

TEST(StreamHostOverlapped, ASlowStageNeverLetsTheRowsInBetweenPileUp) {
    const struct { const char* name; int slowFilter, slowEncoder; int channels; } cases[] = {
        {"slow encoder", 0, 20000, 3}, {"slow encoder, alpha", 0, 20000, 4}, {"slow filter", 20000, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels image = TestPixels(6, 3000, c.channels, 21);
        WatchedDecoder decoder;
        decoder.image = &image;
        SlowEncoder encoder;
        encoder.ReadyFor(HeaderOf(image));
        g_watch.fetched = 0;
        g_watch.storesBegun = 0;
        g_watch.mostDecodedAhead = 0;
        g_watch.mostStoredAhead = 0;
        g_watch.slowFilter = c.slowFilter;
        g_watch.slowEncoder = c.slowEncoder;
        StreamHost stream;
        ASSERT_TRUE(stream.Begin(decoder, encoder, HeaderOf(image), true));
        const ImageInfo info = {image.width, image.height};
        const RowProc fetch = WatchedFetch;
        const RowProc store = WatchedStore;
        ASSERT_EQ(RunFilter(nullptr, &info, &store, &fetch), 1);
        const StreamResult result = stream.End();
        EXPECT_EQ(result.failure, StreamFailure::None) << result.message;
        EXPECT_EQ(result.rowsWritten, image.height);
        EXPECT_EQ(decoder.reads, image.height);
        EXPECT_EQ(encoder.written, Expected(image));
        // A queue's eight groups of 64 narrow rows, and the one its near side
        // is filling: 576 rows, a fifth of the height.
        EXPECT_EQ(GroupRows(LayoutOf(HeaderOf(image))), 64);
        EXPECT_LE(g_watch.mostDecodedAhead, 576);
        EXPECT_LE(g_watch.mostStoredAhead, 576);
        std::printf("[ %s: most rows decoded ahead %d, stored ahead %d ]\n", c.name,
                    g_watch.mostDecodedAhead, g_watch.mostStoredAhead);
    }
}

// End with both threads waiting (the decode thread on a full queue,
// the encode thread on an empty one, or busy on a slow encoder): it returns,
// every row stored is written first, and a new run can start straight away.
TEST(StreamHostOverlapped, EndWritesWhatWasStoredAndStopsBothThreads) {
    for (int32_t stored : {0, 1, 40, 64, 200}) {
        SCOPED_TRACE(stored);
        const Pixels image = TestPixels(5, 1000, 3, 3);
        WatchedDecoder decoder;
        decoder.image = &image;
        SlowEncoder encoder;
        encoder.ReadyFor(HeaderOf(image));
        g_watch.slowEncoder = 20000;
        StreamHost stream;
        ASSERT_TRUE(stream.Begin(decoder, encoder, HeaderOf(image), true));
        std::vector<uint8_t> row(15);
        for (int32_t y = 0; y < stored; ++y) {
            std::copy(image.Row(y), image.Row(y) + 15, row.begin());
            ASSERT_EQ(g_streamStoreCell(y, 0, 4, row.data(), -1), 1);
        }
        const StreamResult result = stream.End();
        EXPECT_EQ(result.failure, StreamFailure::None) << result.message;
        EXPECT_EQ(result.rowsWritten, stored);
        EXPECT_EQ(encoder.written, std::vector<uint8_t>(image.data.begin(), image.data.begin() + 15 * stored));
        // Nothing was fetched: the decode thread stopped at its full queue.
        EXPECT_LE(decoder.reads, 8 * 64);  // eight groups of 64 narrow rows
        // The cells refuse once the run has ended, and a second end is harmless.
        EXPECT_EQ(g_streamFetchCell(0, 0, 4, row.data(), -1), 0);
        EXPECT_EQ(stream.End().rowsWritten, 0);
    }
    g_watch.slowEncoder = 0;
}

// A new run ends the one before it, threads and all.
TEST(StreamHostOverlapped, BeginningAgainEndsTheRunningRun) {
    StreamFixture first(TestPixels(4, 2000, 4, 1), true);
    StreamFixture second(TestPixels(3, 7, 2, 2), true);
    ASSERT_TRUE(first.Begin());
    uint8_t row[12];
    ASSERT_EQ(first.Fetch(0, row), 1);
    ASSERT_TRUE(second.Begin());
    EXPECT_LE(first.decoder.reads, 9 * 64);  // its queue of eight groups of 64, and one more
    const ImageInfo info = {3, 7};
    ASSERT_EQ(RunFilter(nullptr, &info, &g_streamStoreCell, &g_streamFetchCell), 1);
    EXPECT_EQ(first.End().rowsWritten, 0);  // ended already
    const StreamResult result = second.End();
    EXPECT_EQ(result.failure, StreamFailure::None) << result.message;
    EXPECT_EQ(second.encoder.written, Expected(second.image));
    EXPECT_TRUE(first.encoder.written.empty());
}

}  // namespace
