// EstimateJpegQuality on tables as libjpeg's jpeg_set_quality makes them,
// with and without the baseline clamp, and on tables that are not scaled
// standard ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "imageio/jpeg_quality.h"

namespace {

using Table = std::vector<uint16_t>;

struct Tables {
    Table luminance;
    Table chrominance;
};

// The tables libjpeg writes for `quality` (natural order).
Tables LibjpegTables(int quality, bool baseline) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, baseline ? TRUE : FALSE);
    Tables t{Table(c.quant_tbl_ptrs[0]->quantval, c.quant_tbl_ptrs[0]->quantval + 64),
             Table(c.quant_tbl_ptrs[1]->quantval, c.quant_tbl_ptrs[1]->quantval + 64)};
    jpeg_destroy_compress(&c);
    return t;
}

int64_t Sum(const Table& t) {
    int64_t sum = 0;
    for (uint16_t v : t) sum += v;
    return sum;
}

TEST(JpegQuality, LibjpegsTablesGiveTheirQualityExactly) {
    for (const bool baseline : {true, false}) {
        for (int quality = 1; quality <= 100; ++quality) {
            SCOPED_TRACE(std::to_string(quality) + (baseline ? " baseline" : " 16-bit"));
            const Tables t = LibjpegTables(quality, baseline);
            EXPECT_EQ(EstimateJpegQuality(t.luminance.data(), t.chrominance.data()), quality);
            EXPECT_EQ(EstimateJpegQuality(t.luminance.data(), nullptr), quality);  // grey
        }
    }
}

// Tables an encoder of its own makes: the standard ones scaled another way,
// a shape of their own, a table for chroma with another quality. The
// nearest sum decides; it lands within one of the quality the sums match.
TEST(JpegQuality, OtherTablesGiveTheQualityOfTheNearestSum) {
    const auto scaled = [](const Table& t, double factor) {
        Table out;
        for (uint16_t v : t) {
            const double s = v * factor;
            out.push_back(static_cast<uint16_t>(s < 1 ? 1 : s > 255 ? 255 : s));  // truncated, not rounded
        }
        return out;
    };
    const Tables q80 = LibjpegTables(80, true);
    const Tables q50 = LibjpegTables(50, true);
    const Tables q95 = LibjpegTables(95, true);

    Table bumped = q80.luminance;  // one entry off: no longer a scaled standard table
    bumped[63] += 1;
    Table flat(64, 0);             // one step everywhere, summing as quality 50's luminance does
    const int64_t q50Sum = Sum(q50.luminance);
    for (int i = 0; i < 64; ++i) flat[i] = static_cast<uint16_t>(q50Sum / 64 + (i < q50Sum % 64 ? 1 : 0));

    const struct {
        const char* what;
        Table luminance;
        Table chrominance;  // empty: grey
        int expected;
        int slack;
    } cases[] = {
        {"quality 80 with one entry one higher", bumped, q80.chrominance, 80, 0},
        {"quality 80 with one entry one higher, grey", bumped, {}, 80, 0},
        {"quality 50 truncated instead of rounded", scaled(q50.luminance, 0.99), scaled(q50.chrominance, 0.99), 50,
         1},
        {"a flat table of quality 50's sum, grey", flat, {}, 50, 0},
        {"luminance of 95, chrominance of 50", q95.luminance, q50.chrominance, 0, 0},
        {"every entry 1", Table(64, 1), Table(64, 1), 100, 0},
        {"every entry 255", Table(64, 255), Table(64, 255), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int got =
            EstimateJpegQuality(c.luminance.data(), c.chrominance.empty() ? nullptr : c.chrominance.data());
        if (c.expected == 0) {
            // Between the two, by the sum of both tables.
            EXPECT_GT(got, 50);
            EXPECT_LT(got, 95);
            const int64_t sum = Sum(c.luminance) + Sum(c.chrominance);
            const Tables at = LibjpegTables(got, true);
            const Tables above = LibjpegTables(got + 1, true);
            const Tables below = LibjpegTables(got - 1, true);
            const int64_t miss = std::llabs(sum - Sum(at.luminance) - Sum(at.chrominance));
            EXPECT_LE(miss, std::llabs(sum - Sum(above.luminance) - Sum(above.chrominance)));
            EXPECT_LE(miss, std::llabs(sum - Sum(below.luminance) - Sum(below.chrominance)));
        } else {
            EXPECT_GE(got, c.expected - c.slack);
            EXPECT_LE(got, c.expected + c.slack);
        }
    }
}

}  // namespace
