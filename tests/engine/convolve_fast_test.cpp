// The vector sharpen paths against the literal convolution, each path forced
// (not left to the dispatcher): every width from 1 to 70 and a few large ones,
// extreme and random rows, and the division and clamp stage over every (a, b)
// pair the row arithmetic can reach. Rows are heap blocks of exactly 3 * width
// bytes, so the sanitizer build catches any read or write past a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/convolve.h"
#include "engine/convolve_sharpen.h"
#include "engine/cpu_features.h"

namespace {

using Row = std::vector<uint8_t>;
using SharpenRow = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t);
using SharpenFinish = void (*)(const uint16_t*, const uint16_t*, uint8_t*, size_t);

struct Path {
    const char* name;
    SharpenRow row;
    SharpenFinish finish;
    bool (*runs)();  // whether this CPU can run it
};

void PrintTo(const Path& path, std::ostream* os) { *os << path.name; }

bool Always() { return true; }

const Path kPaths[] = {
    {"Sse2", ConvolveRowSharpenSse2, SharpenFinishSse2, Always},
    {"Avx2", ConvolveRowSharpenAvx2, SharpenFinishAvx2, CpuHasAvx2},
};

Row Literal(const Row& prev, const Row& cur, const Row& next, const FilterSettings& settings) {
    const int32_t width = static_cast<int32_t>(cur.size() / 3);
    Row out(cur.size()), a(3 * (width + 2)), b(a.size()), c(a.size());
    ConvolveRowLiteral(out.data(), prev.data(), cur.data(), next.data(), a.data(), b.data(),
                       c.data(), width, settings);
    return out;
}

// The byte patterns that reach the extremes of the sum: with `cur` one phase
// of alternating pixels and its neighbours the other, the sum is +-222,360.
enum Pattern { kZero, kFull, kAlternateBytes, kAlternatePixels, kAlternatePixelsShifted,
               kRandom, kPatterns };

Row MakeRow(Pattern pattern, int32_t width, std::mt19937& random) {
    Row row(3 * static_cast<size_t>(width));
    for (size_t i = 0; i < row.size(); ++i) {
        switch (pattern) {
            case kZero: row[i] = 0; break;
            case kFull: row[i] = 255; break;
            case kAlternateBytes: row[i] = i % 2 ? 255 : 0; break;
            case kAlternatePixels: row[i] = (i / 3) % 2 ? 255 : 0; break;
            case kAlternatePixelsShifted: row[i] = (i / 3) % 2 ? 0 : 255; break;
            default: row[i] = static_cast<uint8_t>(random()); break;
        }
    }
    return row;
}

class SharpenPath : public testing::TestWithParam<Path> {
  protected:
    void SetUp() override {
        if (!GetParam().runs()) GTEST_SKIP() << GetParam().name << " is not supported by this CPU";
    }

    Row Fast(const Row& prev, const Row& cur, const Row& next) const {
        Row out(cur.size(), 0xEE);
        GetParam().row(out.data(), prev.data(), cur.data(), next.data(),
                       static_cast<int32_t>(cur.size() / 3));
        return out;
    }
};

TEST_P(SharpenPath, MatchesLiteralOnEveryPatternForWidthsOneToSeventy) {
    std::mt19937 random(1234);
    const FilterSettings sharpen = kSharpenSettings;
    for (int32_t width = 1; width <= 70; ++width) {
        for (int p = 0; p < kPatterns; ++p) {
            for (int c = 0; c < kPatterns; ++c) {
                for (int n = 0; n < kPatterns; ++n) {
                    const Row prev = MakeRow(Pattern(p), width, random);
                    const Row cur = MakeRow(Pattern(c), width, random);
                    const Row next = MakeRow(Pattern(n), width, random);
                    ASSERT_EQ(Fast(prev, cur, next), Literal(prev, cur, next, sharpen))
                        << "width " << width << ", patterns " << p << c << n;
                }
            }
        }
    }
}

TEST_P(SharpenPath, MatchesLiteralOnLargeRandomRows) {
    std::mt19937 random(99);
    const FilterSettings sharpen = kSharpenSettings;
    for (int32_t width : {71, 255, 1000, 4095, 4096, 4097, 16411}) {
        for (int round = 0; round < 4; ++round) {
            const Row prev = MakeRow(kRandom, width, random);
            const Row cur = MakeRow(kRandom, width, random);
            const Row next = MakeRow(kRandom, width, random);
            ASSERT_EQ(Fast(prev, cur, next), Literal(prev, cur, next, sharpen)) << "width " << width;
        }
    }
}

TEST_P(SharpenPath, EveryAlignmentOfTheRowsGivesTheLiteralBytes) {
    // The vector loops align their stores to the output row, so every
    // position of the rows against 32-byte boundaries takes its own path.
    // Each row ends its block (ASan sees any access past it) and starts
    // after some leading bytes; those of the output must stay as they are.
    std::mt19937 random(31);
    const FilterSettings sharpen = kSharpenSettings;
    for (int32_t width : {13, 14, 22, 50, 333, 4096}) {
        const size_t bytes = 3 * static_cast<size_t>(width);
        for (size_t outOffset = 0; outOffset < 32; ++outOffset) {
            const size_t inOffset = outOffset * 7 % 32;  // the inputs placed otherwise
            Row prev(inOffset + bytes), cur(inOffset + bytes), next(inOffset + bytes);
            for (Row* row : {&prev, &cur, &next}) {
                for (uint8_t& byte : *row) byte = static_cast<uint8_t>(random());
            }
            Row out(outOffset + bytes, 0x5A);
            GetParam().row(out.data() + outOffset, prev.data() + inOffset, cur.data() + inOffset,
                           next.data() + inOffset, width);
            const auto body = [&](const Row& row) { return Row(row.begin() + inOffset, row.end()); };
            ASSERT_EQ(Row(out.begin() + outOffset, out.end()),
                      Literal(body(prev), body(cur), body(next), sharpen))
                << "width " << width << ", output offset " << outOffset;
            ASSERT_EQ(Row(out.begin(), out.begin() + outOffset), Row(outOffset, 0x5A))
                << "wrote before the row; width " << width << ", offset " << outOffset;
        }
    }
}

TEST_P(SharpenPath, SmoothRandomImageRowsMatchLiteral) {
    // Neighbouring values close together: sums near the clamp limits and
    // near multiples of the divisor, unlike independent random bytes.
    std::mt19937 random(7);
    const FilterSettings sharpen = kSharpenSettings;
    const int32_t width = 333;
    std::vector<Row> rows(3, Row(3 * width));
    for (int round = 0; round < 200; ++round) {
        const int base = static_cast<int>(random() % 256);
        for (Row& row : rows) {
            for (uint8_t& byte : row) {
                byte = static_cast<uint8_t>(std::min(255, std::max(0, base + int(random() % 9) - 4)));
            }
        }
        ASSERT_EQ(Fast(rows[0], rows[1], rows[2]), Literal(rows[0], rows[1], rows[2], sharpen));
    }
}

// Every reachable pair: a = 244*C + diag takes every value 0 .. 63240 (and
// the rounding to whole vectors adds a few more), b = 47*cross every multiple
// of 47 up to 47940. The expected byte is FinishChannel of the full sum
// 2 * (a - b) with the sharpen values.
TEST_P(SharpenPath, DivisionAndClampAreExactForEveryReachablePair) {
    const FilterSettings sharpen = kSharpenSettings;
    const size_t count = (63240 + 1 + 31) / 32 * 32;
    std::vector<uint16_t> a(count), b(count);
    std::vector<uint8_t> out(count), expected(count);
    for (size_t k = 0; k < count; ++k) a[k] = static_cast<uint16_t>(k);
    for (int32_t cross = 0; cross <= 4 * 255; ++cross) {
        const int32_t bValue = 47 * cross;
        b.assign(count, static_cast<uint16_t>(bValue));
        GetParam().finish(a.data(), b.data(), out.data(), count);
        for (size_t k = 0; k < count; ++k) {
            expected[k] = FinishChannel(2 * (static_cast<int32_t>(k) - bValue), sharpen);
        }
        ASSERT_EQ(out, expected) << "b = " << bValue;
    }
}

INSTANTIATE_TEST_SUITE_P(EachInstructionSet, SharpenPath, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path>& info) {
                             return std::string(info.param.name);
                         });

// ConvolveRow takes a fast path only for the sharpen values: settings that
// differ in any one field must still give the literal bytes, and flags that
// are nonzero but not 1 still count as set.
TEST(ConvolveRowDispatch, NearSharpenSettingsGiveTheLiteralBytes) {
    struct Case { const char* what; void (*change)(FilterSettings&); };
    const Case cases[] = {
        {"sharpen itself", [](FilterSettings&) {}},
        {"flags other than 1", [](FilterSettings& s) { s.applyChannel0 = 7, s.applyChannel2 = -1; }},
        {"channel 1 off", [](FilterSettings& s) { s.applyChannel1 = 0; }},
        {"bias 1", [](FilterSettings& s) { s.bias = 1; }},
        {"divisor 121", [](FilterSettings& s) { s.divisor = 121; }},
        {"divisor 0", [](FilterSettings& s) { s.divisor = 0; }},
        {"corner tap 3", [](FilterSettings& s) { s.taps[8] = 3; }},
        {"centre tap 487", [](FilterSettings& s) { s.taps[4] = 487; }},
        {"side tap -93", [](FilterSettings& s) { s.taps[1] = -93; }},
        {"dialog fields set", [](FilterSettings& s) { s.direction = 1, s.achromatic = 1; }},
    };
    std::mt19937 random(5);
    const int32_t width = 97;
    for (const Case& c : cases) {
        FilterSettings settings = kSharpenSettings;
        c.change(settings);
        const Row prev = MakeRow(kRandom, width, random);
        const Row cur = MakeRow(kRandom, width, random);
        const Row next = MakeRow(kRandom, width, random);
        Row out(cur.size()), e1(3 * (width + 2)), e2(e1.size()), e3(e1.size());
        ConvolveRow(out.data(), prev.data(), cur.data(), next.data(), e1.data(), e2.data(),
                    e3.data(), width, settings);
        EXPECT_EQ(out, Literal(prev, cur, next, settings)) << c.what;
    }
}

}  // namespace
