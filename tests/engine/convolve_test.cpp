// The arithmetic of one output row: the sharpen cases that fix its rounding
// and edges, and arbitrary settings at the limits of 32-bit arithmetic.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/convolve.h"

namespace {

using Row = std::vector<uint8_t>;

// Grey row: every byte of pixel x is values[x].
Row Grey(const std::vector<int>& values) {
    Row row;
    for (int v : values) row.insert(row.end(), 3, static_cast<uint8_t>(v));
    return row;
}

// One output row through ConvolveRow, with scratch rows sized as the driver's.
Row Convolve(const Row& prev, const Row& cur, const Row& next, const FilterSettings& settings) {
    const int32_t width = static_cast<int32_t>(cur.size() / 3);
    Row out(cur.size(), 0xEE), a(3 * (width + 2)), b(a.size()), c(a.size());
    ConvolveRow(out.data(), prev.data(), cur.data(), next.data(), a.data(), b.data(), c.data(),
                width, settings);
    return out;
}

std::vector<int> Channel(const Row& row, int c) {
    std::vector<int> values;
    for (size_t i = c; i < row.size(); i += 3) values.push_back(row[i]);
    return values;
}

TEST(ConvolveRow, UniformAreaPassesUnchanged) {
    for (int value : {0, 1, 119, 128, 254, 255}) {
        const Row row = Grey(std::vector<int>(9, value));
        EXPECT_EQ(Convolve(row, row, row, kSharpenSettings), row) << "value " << value;
    }
}

TEST(ConvolveRow, SingleBrightPixelOnBlack) {
    // 255 at the centre of a 5-wide, 3-high black field.
    const Row black = Grey({0, 0, 0, 0, 0});
    const Row centre = Grey({0, 0, 255, 0, 0});
    // Row above/below the bright pixel: diagonal neighbours 510/120 = 4,
    // the side neighbour -94*255 = -23970 clamps to 0.
    EXPECT_EQ(Channel(Convolve(black, black, centre, kSharpenSettings), 1),
              (std::vector<int>{0, 4, 0, 4, 0}));
    // The bright pixel's own row: 488*255/120 = 1037 clamps to 255.
    EXPECT_EQ(Channel(Convolve(black, centre, black, kSharpenSettings), 0),
              (std::vector<int>{0, 0, 255, 0, 0}));
}

TEST(ConvolveRow, VerticalStepTruncatesTowardZero) {
    const Row row = Grey({100, 100, 110, 110});
    // Column sums are -90*v, 300*v, -90*v. Left of the step:
    // (-90*100 + 300*100 - 90*110) / 120 = 92.5 -> 92; right: 117.5 -> 117.
    EXPECT_EQ(Channel(Convolve(row, row, row, kSharpenSettings), 2),
              (std::vector<int>{100, 92, 117, 110}));
}

TEST(ConvolveRow, NegativeSumSmallerThanDivisorGivesZeroBeforeBias) {
    FilterSettings settings = {};
    settings.taps[4] = -119;
    settings.divisor = 120;
    settings.bias = 5;
    settings.applyChannel0 = settings.applyChannel1 = settings.applyChannel2 = 1;
    const Row one = Grey({1});
    // -119 / 120 is 0 (truncation), so the bias gives 5; flooring would give 4.
    EXPECT_EQ(Convolve(one, one, one, settings), Grey({5}));
}

TEST(ConvolveRow, EdgeColumnsRepeatTheEdgePixel) {
    // Only the left neighbour weighs: column 0 sees itself, column x sees x-1.
    FilterSettings left = {};
    left.taps[1] = 1;
    left.taps[4] = 0;
    left.applyChannel0 = left.applyChannel1 = left.applyChannel2 = 1;
    const Row row = Grey({10, 20, 30});
    EXPECT_EQ(Convolve(row, row, row, left), Grey({10, 10, 20}));
    // Only the right neighbour weighs: the last column sees itself.
    FilterSettings right = left;
    right.taps[1] = 0;
    right.taps[7] = 1;
    EXPECT_EQ(Convolve(row, row, row, right), Grey({20, 30, 30}));
}

TEST(ConvolveRow, WidthOneIsItsOwnLeftAndRightNeighbour) {
    // The left and right neighbours of the single column are the column.
    const Row prev = Grey({60}), cur = Grey({100}), next = Grey({90});
    const int sum = (2 + 2) * 60 + (-94) * 60 + (-94 - 94) * 100 + 488 * 100 +
                    (2 + 2) * 90 + (-94) * 90;
    EXPECT_EQ(Convolve(prev, cur, next, kSharpenSettings), Grey({sum / 120}));
}

TEST(ConvolveRow, ChannelFlagZeroKeepsTheSourceByte) {
    const Row black = Grey({0, 0, 0});
    Row centre = black;
    centre[3] = 255, centre[4] = 7, centre[5] = 200;  // pixel 1: bytes 0, 1, 2
    struct Case { int flag2, flag1, flag0; Row expected; };
    const Case cases[] = {
        {1, 1, 1, {0, 0, 0, 255, 28, 255, 0, 0, 0}},
        {0, 1, 1, {0, 0, 0, 255, 28, 200, 0, 0, 0}},
        {1, 0, 1, {0, 0, 0, 255, 7, 255, 0, 0, 0}},
        {1, 1, 0, {0, 0, 0, 255, 28, 255, 0, 0, 0}},  // byte 0 keeps 255 from the source
        {0, 0, 0, centre},
    };
    for (const Case& c : cases) {
        FilterSettings settings = kSharpenSettings;
        settings.applyChannel2 = c.flag2, settings.applyChannel1 = c.flag1;
        settings.applyChannel0 = c.flag0;
        EXPECT_EQ(Convolve(black, centre, black, settings), c.expected)
            << c.flag2 << c.flag1 << c.flag0;
    }
}

TEST(ConvolveRow, ChannelFlagZeroCopiesEvenWhereTheSumWouldClamp) {
    FilterSettings settings = kSharpenSettings;
    settings.applyChannel1 = 0;
    const Row black = Grey({0, 0, 0}), centre = Grey({0, 255, 0});
    // Byte 1 of the side neighbours keeps 0 from the source; bytes 0 and 2
    // clamp to 0 as well, and the centre keeps 255 in byte 1 (source).
    EXPECT_EQ(Channel(Convolve(black, centre, black, settings), 1),
              (std::vector<int>{0, 255, 0}));
}

TEST(ConvolveRow, ArbitrarySettingsWrapAsThirtyTwoBitIntegers) {
    struct Case { int32_t centre, divisor, bias; int pixel; int expected; const char* why; };
    const Case cases[] = {
        // 2^30 * 4 = 2^32 wraps to 0; the bias alone remains.
        {0x40000000, 0, 77, 4, 77, "the sum wraps"},
        // INT32_MIN / -1 is INT32_MIN; adding INT32_MIN + 200 wraps to 200.
        {INT32_MIN, -1, INT32_MIN + 200, 1, 200, "the one trapping quotient"},
        // INT32_MAX + bias 1 wraps to INT32_MIN, which clamps to 0.
        {INT32_MAX, 0, 1, 1, 0, "the bias wraps"},
        {-1, -1, 0, 200, 200, "a negative divisor"},
        {1000, 0, 0, 1, 255, "no division"},
    };
    for (const Case& c : cases) {
        FilterSettings settings = {};
        settings.taps[4] = c.centre;
        settings.divisor = c.divisor;
        settings.bias = c.bias;
        settings.applyChannel0 = settings.applyChannel1 = settings.applyChannel2 = 1;
        const Row row = Grey({c.pixel});
        EXPECT_EQ(Convolve(row, row, row, settings), Grey({c.expected})) << c.why;
    }
}

TEST(ConvolveRow, CentreTapOfZeroIsStillApplied) {
    // A zero centre contributes nothing, whether applied or skipped; the
    // other taps still count.
    FilterSettings settings = {};
    settings.taps[3] = 1;  // upper neighbour
    settings.applyChannel0 = settings.applyChannel1 = settings.applyChannel2 = 1;
    EXPECT_EQ(Convolve(Grey({9, 8}), Grey({1, 1}), Grey({0, 0}), settings), Grey({9, 8}));
}

}  // namespace
