// The streaming host between a module and the codecs: the real filter over
// every row layout, modules that fetch and store in odd orders, requests
// outside the image, and failures that are latched and end the run fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/run_filter.h"
#include "tests/host/fake_codecs.h"
#include "tests/support/reference_sharpen.h"
#include "tool/stream_host.h"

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

// One run set up over memory; `run` drives the cells as a module would.
struct StreamFixture {
    Pixels image;
    MemoryDecoder decoder;
    MemoryEncoder encoder;
    explicit StreamFixture(const Pixels& source) : image(source) {
        decoder.image = &image;
        encoder.ReadyFor(HeaderOf(image));
    }
    bool Begin() { return BeginStream(decoder, encoder, HeaderOf(image)); }
    int32_t Fetch(int32_t row, uint8_t* pixels) {
        return g_streamFetchCell(row, 0, image.width - 1, pixels, -1);
    }
    int32_t Store(int32_t row, uint8_t* pixels) {
        return g_streamStoreCell(row, 0, image.width - 1, pixels, -1);
    }
};

TEST(StreamHost, RealFilterOverEveryRowLayout) {
    const struct { int32_t w, h; } sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {19, 13}, {64, 3}};
    for (int channels = 1; channels <= 4; ++channels) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(size.w) + "x" +
                         std::to_string(size.h));
            StreamFixture f(TestPixels(size.w, size.h, channels, 31u * size.w + size.h + channels));
            ASSERT_TRUE(f.Begin());
            const ImageInfo info = {size.w, size.h};
            ASSERT_EQ(RunFilter(nullptr, &info, &g_streamStoreCell, &g_streamFetchCell), 1);
            const StreamResult result = EndStream();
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

TEST(StreamHost, ServesAnyFetchOrderAndRestartsForRowsBehindTheRing) {
    for (int channels : {1, 4}) {
        SCOPED_TRACE(channels);
        StreamFixture f(TestPixels(9, 12, channels, 77));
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
        // Stores of the rows as fetched, in order; alpha found again for
        // rows that have left the ring.
        for (int32_t y = 0; y < f.image.height; ++y) {
            std::copy(rgb.begin() + 3 * 9 * y, rgb.begin() + 3 * 9 * (y + 1), row.begin());
            ASSERT_EQ(f.Store(y, row.data()), 1);
        }
        const StreamResult result = EndStream();
        EXPECT_EQ(result.failure, StreamFailure::None) << result.message;
        EXPECT_GT(result.restarts, 0);
        EXPECT_EQ(result.restarts, f.decoder.restarts);
        EXPECT_EQ(f.encoder.written, f.image.data);  // unfiltered rows back: the source exactly
    }
}

TEST(StreamHost, StoresAheadOfTheirTurnAreHeldUpToTheBound) {
    const int32_t height = kStreamHeldRows + 4;
    // Pairs swapped: each row comes one step early, and is held.
    {
        StreamFixture f(TestPixels(5, height, 3, 8));
        ASSERT_TRUE(f.Begin());
        std::vector<uint8_t> row(15);
        for (int32_t y = 0; y < height; y += 2) {
            for (int32_t r : {y + 1, y}) {
                std::copy(f.image.Row(r), f.image.Row(r) + 15, row.begin());
                ASSERT_EQ(f.Store(r, row.data()), 1) << r;
            }
        }
        const StreamResult result = EndStream();
        EXPECT_EQ(result.failure, StreamFailure::None) << result.message;
        EXPECT_EQ(f.encoder.written, f.image.data);
    }
    // Backwards: more rows ahead than the host holds is an order failure,
    // latched; nothing reaches the encoder and later stores are refused.
    {
        StreamFixture f(TestPixels(5, height, 3, 8));
        ASSERT_TRUE(f.Begin());
        std::vector<uint8_t> row(15, 1);
        int32_t accepted = 0;
        for (int32_t y = height - 1; y >= 0; --y) accepted += f.Store(y, row.data());
        const StreamResult result = EndStream();
        EXPECT_EQ(result.failure, StreamFailure::Order);
        EXPECT_EQ(result.failedRow, height - 1 - kStreamHeldRows);
        EXPECT_NE(result.message.find("stored row"), std::string::npos) << result.message;
        EXPECT_EQ(accepted, kStreamHeldRows);
        EXPECT_EQ(result.rowsWritten, 0);
        EXPECT_TRUE(f.encoder.written.empty());
    }
}

TEST(StreamHost, SecondStoreOfARowIsRefused) {
    StreamFixture f(TestPixels(4, 3, 3, 2));
    ASSERT_TRUE(f.Begin());
    std::vector<uint8_t> first(12, 10), again(12, 99);
    EXPECT_EQ(f.Store(0, first.data()), 1);
    EXPECT_EQ(f.Store(0, again.data()), 0);  // written already
    EXPECT_EQ(f.Store(2, first.data()), 1);  // held
    EXPECT_EQ(f.Store(2, again.data()), 0);  // held already
    EXPECT_EQ(f.Store(1, first.data()), 1);
    const StreamResult result = EndStream();
    EXPECT_EQ(result.failure, StreamFailure::None);
    EXPECT_EQ(result.refusedRequests, 2);
    EXPECT_EQ(f.encoder.written, std::vector<uint8_t>(36, 10));
}

TEST(StreamHost, RequestsOutsideTheImageAreRefusedAndTouchNothing) {
    StreamFixture f(TestPixels(4, 3, 4, 6));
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
    const StreamResult result = EndStream();
    EXPECT_EQ(result.refusedRequests, 2 * 10 + 2);
    EXPECT_EQ(result.failure, StreamFailure::None);
    EXPECT_EQ(f.decoder.reads, 0);
    EXPECT_EQ(f.encoder.writes, 0);

    // With no run at all, the cells refuse everything.
    EXPECT_EQ(g_streamFetchCell(0, 0, 3, marker, -1), 0);
    EXPECT_EQ(g_streamStoreCell(0, 0, 3, marker, -1), 0);
}

TEST(StreamHost, FirstDecodeFailureIsLatchedAndTheRunEndsFast) {
    const int32_t failAt = 5;
    StreamFixture f(TestPixels(6, 40, 3, 12));
    f.decoder.failAtRow = failAt;
    ASSERT_TRUE(f.Begin());
    const ImageInfo info = {6, 40};
    // The filter runs to its end; after the failure it gets zero rows.
    ASSERT_EQ(RunFilter(nullptr, &info, &g_streamStoreCell, &g_streamFetchCell), 1);
    const StreamResult result = EndStream();
    EXPECT_EQ(result.failure, StreamFailure::Decode);
    EXPECT_EQ(result.failedRow, failAt);
    EXPECT_EQ(result.message, "damaged at row 5");
    EXPECT_EQ(f.decoder.reads, failAt + 1);  // never asked again
    EXPECT_EQ(f.decoder.restarts, 0);
    // Row y is stored after row y + 1 is fetched: rows up to failAt - 2
    // were written; nothing after the failure.
    EXPECT_EQ(result.rowsWritten, failAt - 1);
    EXPECT_EQ(f.encoder.writes, failAt - 1);

    // A fetch after the failure fills the row with zeros.
    StreamFixture g(TestPixels(3, 4, 3, 1));
    g.decoder.failAtRow = 0;
    ASSERT_TRUE(g.Begin());
    uint8_t row[9];
    std::fill(std::begin(row), std::end(row), 0x55);
    EXPECT_EQ(g.Fetch(2, row), 1);
    EXPECT_TRUE(std::all_of(std::begin(row), std::end(row), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(g.Store(0, row), 0);
    EXPECT_EQ(EndStream().failure, StreamFailure::Decode);
}

TEST(StreamHost, FirstEncodeFailureIsLatchedAndStoresStop) {
    StreamFixture f(TestPixels(6, 30, 2, 4));
    f.encoder.failAtRow = 3;
    ASSERT_TRUE(f.Begin());
    const ImageInfo info = {6, 30};
    ASSERT_EQ(RunFilter(nullptr, &info, &g_streamStoreCell, &g_streamFetchCell), 1);
    const StreamResult result = EndStream();
    EXPECT_EQ(result.failure, StreamFailure::Encode);
    EXPECT_EQ(result.failedRow, 3);
    EXPECT_EQ(result.message, "No space left on device");
    EXPECT_EQ(result.rowsWritten, 3);
    EXPECT_EQ(f.encoder.writes, 4);  // the failed one, then no more
    // The decoder is not driven on after the failure either.
    EXPECT_EQ(f.decoder.reads, 5);
}

TEST(StreamHost, RefusesImpossibleHeaders) {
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
        EXPECT_FALSE(BeginStream(decoder, encoder, header));
        uint8_t row[16] = {};
        EXPECT_EQ(g_streamFetchCell(0, 0, 1, row, -1), 0);
    }
}

}  // namespace
