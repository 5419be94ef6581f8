// The image tool as a user runs it: lmfocus natively, filterhost.exe with
// the real LM_FOCUS.dll on Windows (under Wine). Input files are made with
// libpng's and libjpeg's own interfaces (BMP byte by byte), decoded by them
// for the reference, sharpened by the independent reference, and compared
// with the tool's output read back the same way. Then metadata, options,
// atomic output, hostile files, and what is printed where.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/host/test_files.h"
#include "tests/host/tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/english_left.h"
#include "tests/support/files.h"
#include "job/exit_codes.h"

namespace {

namespace fs = std::filesystem;

// "lmfocus" or "filterhost", as the tool names itself.
const std::string kToolName = std::string(LM_TOOL_NAME).substr(0, std::string(LM_TOOL_NAME).find('.'));

// Puts the options before the two file names and hands back the whole run: exit code, stdout and
// stderr. Nothing is checked here, so a caller has to look at exitCode before it reads the output
// file; a failed run may leave none, or one from an earlier round.
ToolRun Sharpen(const std::string& input, const std::string& output, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {Tool()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(input);
    args.push_back(output);
    return RunTool(args);
}

// The ASSERT lines end this helper, not the test that called it, so a caller goes on after a size
// mismatch. Sizes are compared first because the byte loop indexes both vectors with one counter.
// A mismatch is reported as a count, such as "12 of 1479 bytes differ", instead of two dumped
// vectors.
void ExpectSamePixels(const Pixels& actual, const Pixels& expected) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ASSERT_EQ(actual.channels, expected.channels);
    if (actual.data == expected.data) return;
    size_t differ = 0;
    for (size_t i = 0; i < actual.data.size(); ++i) differ += actual.data[i] != expected.data[i];
    ADD_FAILURE() << differ << " of " << actual.data.size() << " bytes differ";
}

// One input file together with the pixels its sharpened output is worked out from; `what` names
// the case in failure messages.
struct InputCase {
    std::string what;
    std::vector<uint8_t> bytes;
    Pixels decoded;  // what the file holds, decoded independently
};

// Builds 33 small files: 19 PNG, 6 JPEG and 8 BMP. Checks in here are EXPECT and not ASSERT
// because ASSERT needs a function returning void; a file that can't be decoded is therefore still
// added, and the test fails on it by name.
std::vector<InputCase> EveryInputKind() {
    std::vector<InputCase> cases;
    // Neither side is a multiple of 8, so rows end part-way through a byte or block. At 1 bit a
    // row of 29 pixels fills 3 bytes and 5 bits of a fourth, a 24-bit BMP row is 87 bytes padded
    // to 88, and 4:2:0 JPEG blocks of 16 x 16 are cut on both sides.
    const int32_t w = 29, h = 17;
    const struct {
        const char* what;
        // In order: colour type, bit depth, interlaced, with a tRNS chunk. Rows that stop early
        // leave the remaining ones at their defaults.
        PngKind kind;
    } pngs[] = {
        {"PNG grey 1-bit", {PNG_COLOR_TYPE_GRAY, 1}},
        {"PNG grey 2-bit", {PNG_COLOR_TYPE_GRAY, 2}},
        {"PNG grey 4-bit", {PNG_COLOR_TYPE_GRAY, 4}},
        {"PNG grey 8-bit", {PNG_COLOR_TYPE_GRAY, 8}},
        {"PNG grey 16-bit", {PNG_COLOR_TYPE_GRAY, 16}},
        {"PNG grey + alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}},
        {"PNG grey + alpha 16-bit", {PNG_COLOR_TYPE_GRAY_ALPHA, 16}},
        {"PNG RGB", {PNG_COLOR_TYPE_RGB, 8}},
        {"PNG RGB 16-bit", {PNG_COLOR_TYPE_RGB, 16}},
        {"PNG RGBA", {PNG_COLOR_TYPE_RGB_ALPHA, 8}},
        {"PNG RGBA 16-bit", {PNG_COLOR_TYPE_RGB_ALPHA, 16}},
        {"PNG palette", {PNG_COLOR_TYPE_PALETTE, 8}},
        {"PNG palette 4-bit", {PNG_COLOR_TYPE_PALETTE, 4}},
        {"PNG palette + tRNS", {PNG_COLOR_TYPE_PALETTE, 8, false, true}},
        {"PNG grey colour key", {PNG_COLOR_TYPE_GRAY, 8, false, true}},
        {"PNG RGB colour key", {PNG_COLOR_TYPE_RGB, 8, false, true}},
        {"PNG interlaced RGB", {PNG_COLOR_TYPE_RGB, 8, true}},
        {"PNG interlaced palette + tRNS", {PNG_COLOR_TYPE_PALETTE, 8, true, true}},
        {"PNG interlaced grey 2-bit", {PNG_COLOR_TYPE_GRAY, 2, true}},
    };
    // Raised before each use, so no two files share a picture: the PNGs get 2 to 20, the JPEGs 21
    // to 26 and the BMPs 27 to 34. Adding a row in the middle shifts the pictures of the later
    // ones.
    uint32_t seed = 1;
    for (const auto& p : pngs) {
        InputCase c{p.what, MakePng(p.kind, w, h, ++seed), {}};
        EXPECT_TRUE(ReadPng(c.bytes, c.decoded)) << p.what;
        cases.push_back(c);
    }
    const struct {
        const char* what;
        int channels;
        // In order: quality, horizontal and vertical luma sampling, progressive, arithmetic
        // coding. {75, 2, 2} is thus quality 75 at 4:2:0.
        JpegKind kind;
    } jpegs[] = {
        {"JPEG baseline 4:4:4", 3, {92, 1, 1}},
        {"JPEG baseline 4:2:2", 3, {85, 2, 1}},
        {"JPEG baseline 4:2:0", 3, {75, 2, 2}},
        {"JPEG progressive", 3, {80, 2, 2, true}},
        {"JPEG grey", 1, {90, 1, 1}},
        {"JPEG arithmetic", 3, {90, 2, 2, false, true}},
    };
    for (const auto& j : jpegs) {
        // The pixels handed to MakeJpeg are not the reference. JPEG is lossy, so the tool sees
        // what the file decodes to, and ReadJpeg fills c.decoded with just that.
        InputCase c{j.what, MakeJpeg(TestPixels(w, h, j.channels, ++seed), j.kind), {}};
        EXPECT_TRUE(ReadJpeg(c.bytes, c.decoded)) << j.what;
        cases.push_back(c);
    }
    const struct {
        const char* what;
        BmpKind kind;
    } bmps[] = {
        {"BMP 24-bit", BmpKind::Rgb24},         {"BMP 24-bit top-down", BmpKind::TopDown24},
        {"BMP 32-bit with alpha", BmpKind::Bgra32}, {"BMP 8-bit palette", BmpKind::Palette8},
        {"BMP 4-bit palette", BmpKind::Palette4},   {"BMP 1-bit palette", BmpKind::Palette1},
        {"BMP RLE8", BmpKind::Rle8},                {"BMP 16-bit 5-6-5", BmpKind::Rgb565},
    };
    for (const auto& b : bmps) {
        InputCase c{b.what, {}, {}};
        // MakeBmp fills c.decoded itself while it writes the file, so unlike the two loops before
        // there is no separate decoding step and nothing to check here.
        c.bytes = MakeBmp(b.kind, w, h, ++seed, c.decoded);
        cases.push_back(c);
    }
    return cases;
}

// For each file: run the tool, read its PNG back, and compare it with the reference sharpen of the
// independently decoded input. The first run that fails ends the test, since its output could not
// be read anyway.
TEST(ImageTool, EveryInputKindMatchesTheReferenceSharpen) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    for (const InputCase& c : EveryInputKind()) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        // No extension, and the same name for PNG, JPEG and BMP: the tool has to tell the format
        // from the bytes. Both files are overwritten in each round.
        const std::string input = JoinPath(folder, "in");
        const std::string output = JoinPath(folder, "out.png");
        ASSERT_TRUE(WriteBytes(input, c.bytes));
        const ToolRun run = Sharpen(input, output);
        ASSERT_EQ(run.exitCode, kExitOk) << run.err;
        Pixels result;
        int colorType = -1;
        ASSERT_TRUE(ReadPng(ReadBytes(output), result, nullptr, &colorType));
        ExpectSamePixels(result, SharpenedPixels(c.decoded));
        // Grey stays grey in the file itself, alpha stays alpha.
        const int expectedType[5] = {-1, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                     PNG_COLOR_TYPE_RGB_ALPHA};
        // The channel count, 1 to 4, picks the slot, so 2 channels must come back as grey + alpha.
        // Slot 0 holds -1, which is no PNG colour type. The pixel comparison alone would not say
        // how the file itself is typed.
        EXPECT_EQ(colorType, expectedType[c.decoded.channels]);
    }
}

// Pictures so small or narrow that a pixel lacks neighbours on one or more sides, up to 1 x 1
// where it has none, and long thin ones in both directions.
TEST(ImageTool, SizesAtTheEdges) {
    const struct { int32_t w, h; } sizes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {4, 301}, {301, 3}};
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        // The seed is made from both sides with different weights, so a size and its transpose get
        // different pictures: 1 x 6 gives 13, 6 x 1 gives 43. RGBA makes both output formats carry
        // an alpha channel too.
        const std::vector<uint8_t> png = MakePng({PNG_COLOR_TYPE_RGB_ALPHA, 8}, size.w, size.h, 7u * size.w + size.h);
        Pixels source;
        ASSERT_TRUE(ReadPng(png, source));
        const std::string input = JoinPath(folder, "in.png");
        ASSERT_TRUE(WriteBytes(input, png));
        for (const char* name : {"out.png", "out.bmp"}) {
            SCOPED_TRACE(name);
            const ToolRun run = Sharpen(input, JoinPath(folder, name));
            ASSERT_EQ(run.exitCode, kExitOk) << run.err;
            Pixels result;
            // Decode gets the bytes without the name, so it has to recognise PNG or BMP by
            // content; an output written in some unreadable form fails here.
            ASSERT_TRUE(Decode(ReadBytes(JoinPath(folder, name)), result));
            ExpectSamePixels(result, SharpenedPixels(source));
        }
    }
}

// BMP and JPEG outputs of grey, grey + alpha, RGB and RGBA inputs: BMP
// exactly (grey as an 8-bit grey palette), JPEG as libjpeg encodes the
// reference result at the same settings.
TEST(ImageTool, BmpAndJpegOutputs) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const struct {
        const char* what;
        PngKind kind;
        // How many channels the BMP has when read back. It differs from the input's count in the
        // grey + alpha row alone, 4 against 2, and the test uses that difference to choose the
        // conversion below.
        int bmpChannels;
    } inputs[] = {
        {"grey", {PNG_COLOR_TYPE_GRAY, 8}, 1},
        {"grey + alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, 4},
        {"RGB", {PNG_COLOR_TYPE_RGB, 8}, 3},
        {"RGBA", {PNG_COLOR_TYPE_RGB_ALPHA, 8}, 4},
    };
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.what);
        const std::vector<uint8_t> png = MakePng(in.kind, 21, 14, 99);
        Pixels source;
        ASSERT_TRUE(ReadPng(png, source));
        const Pixels sharp = SharpenedPixels(source);
        const std::string input = JoinPath(folder, "in.png");
        ASSERT_TRUE(WriteBytes(input, png));

        ToolRun run = Sharpen(input, JoinPath(folder, "out.bmp"));
        ASSERT_EQ(run.exitCode, kExitOk) << run.err;
        Pixels bmp;
        ASSERT_TRUE(ReadBmp(ReadBytes(JoinPath(folder, "out.bmp")), bmp));
        // BMP has no grey + alpha: that comes back as RGBA with R = G = B.
        Pixels expectedBmp = sharp;
        if (in.bmpChannels != sharp.channels) {
            expectedBmp.channels = 4;
            expectedBmp.data.clear();
            // Walks the grey + alpha pairs and repeats the grey three times: the pair 200, 128
            // becomes 200, 200, 200, 128. A step of 2 is right because no other row of the table
            // gets into this branch.
            for (size_t i = 0; i < sharp.data.size(); i += 2) {
                expectedBmp.data.insert(expectedBmp.data.end(),
                                        {sharp.data[i], sharp.data[i], sharp.data[i], sharp.data[i + 1]});
            }
        }
        ExpectSamePixels(bmp, expectedBmp);

        run = Sharpen(input, JoinPath(folder, "out.jpg"));
        ASSERT_EQ(run.exitCode, kExitOk) << run.err;
        const bool alpha = source.channels == 2 || source.channels == 4;
        // Compared as two booleans, so the check works both ways: the notice must be there when
        // alpha is lost, and must be absent for grey and RGB.
        EXPECT_EQ(run.err.find("alpha channel dropped") != std::string::npos, alpha) << run.err;
        Pixels colour = sharp;  // the alpha dropped
        if (alpha) {
            colour.channels = sharp.channels - 1;
            colour.data.clear();
            // Steps by the old channel count and copies one value fewer, leaving out the last,
            // which is alpha: 3 of 4 for RGBA, 1 of 2 for grey + alpha.
            for (size_t i = 0; i < sharp.data.size(); i += sharp.channels) {
                colour.data.insert(colour.data.end(), &sharp.data[i], &sharp.data[i] + colour.channels);
            }
        }
        Pixels tools, reference;
        ASSERT_TRUE(ReadJpeg(ReadBytes(JoinPath(folder, "out.jpg")), tools));
        // 92 at 4:4:4 is what the tool uses for a PNG input when nothing is asked. Both JPEGs are
        // decoded before they are compared, so the loss is the same on both sides and the pixels
        // can be held to exact equality.
        ASSERT_TRUE(ReadJpeg(MakeJpeg(colour, {92, 1, 1}), reference));
        ExpectSamePixels(tools, reference);
    }
}

// A JPEG output keeps a JPEG input's quality, subsampling and progressive;
// --quality, --subsampling and --progressive override each on its own; a
// PNG input gets the defaults. -v says which, and where each came from.
TEST(ImageTool, JpegOutputKeepsTheInputsSettingsUnlessTold) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const std::string output = JoinPath(folder, "out.jpg");
    const struct {
        const char* what;
        int channels;
        JpegKind kind;  // quality 0: a PNG input
    } inputs[] = {
        {"JPEG quality 75, 4:2:0", 3, {75, 2, 2}},        // 0
        {"JPEG quality 95, 4:4:4", 3, {95, 1, 1}},        // 1
        {"JPEG quality 60, 4:2:2, progressive", 3, {60, 2, 1, true}},  // 2
        {"JPEG quality 30, 4:4:0", 3, {30, 1, 2}},        // 3
        {"JPEG quality 75, 4:1:1", 3, {75, 4, 1}},        // 4: none of the four
        {"JPEG grey quality 85", 1, {85, 1, 1}},          // 5
        {"PNG", 3, {0}},                                  // 6
    };
    const struct {
        // Position in `inputs`, counted from 0. Inserting a row up there shifts the numbers used
        // in this table.
        size_t input;
        std::vector<std::string> options;
        // Two rules show in these values. Where the input gives no usable subsampling, the default
        // follows the quality: 4:4:4 at 90 and 92, 4:2:0 at 89, 75 and 60. A grey JPEG has one
        // component, so it stays at 1 x 1 even when --subsampling 420 is given.
        JpegKind expected;
        // When every setting has the same source the line names it once at the end ("quality 90
        // and 4:2:2, as asked"); when the sources differ, each setting carries its own in
        // brackets. Grey output says nothing of subsampling.
        std::string said;  // after "OUTPUT: " with -v
        // Null in rows that leave it out, which skips the Japanese run for them.
        const char* japanese = nullptr;  // the same in Japanese, where it is checked
    } cases[] = {
        {0, {}, {75, 2, 2}, "quality 75 and 4:2:0, as the input", "画質 75、4:2:0（入力と同じ）"},
        {1, {}, {95, 1, 1}, "quality 95 and 4:4:4, as the input"},
        {2, {}, {60, 2, 1, true}, "quality 60, 4:2:2 and progressive, as the input"},
        {3, {}, {30, 1, 2}, "quality 30 and 4:4:0, as the input"},
        {4, {}, {75, 2, 2}, "quality 75 (as the input) and 4:2:0 (the default)"},
        {5, {}, {85, 1, 1}, "quality 85, as the input"},
        {6, {}, {92, 1, 1}, "quality 92 and 4:4:4, the default"},
        {0, {"--quality", "95"}, {95, 2, 2}, "quality 95 (as asked) and 4:2:0 (as the input)"},
        {0, {"--subsampling", "444"}, {75, 1, 1}, "quality 75 (as the input) and 4:4:4 (as asked)"},
        {0, {"--progressive"}, {75, 2, 2, true},
         "quality 75 (as the input), 4:2:0 (as the input) and progressive (as asked)",
         "画質 75（入力と同じ）、4:2:0（入力と同じ）、プログレッシブ（指定どおり）"},
        {0, {"--quality", "90", "--subsampling", "422"}, {90, 2, 1}, "quality 90 and 4:2:2, as asked"},
        {1, {"--quality", "40"}, {40, 1, 1}, "quality 40 (as asked) and 4:4:4 (as the input)"},
        {2, {"--subsampling", "440", "--quality", "80"}, {80, 1, 2, true},
         "quality 80 (as asked), 4:4:0 (as asked) and progressive (as the input)"},
        {5, {"--quality", "50", "--subsampling", "420"}, {50, 1, 1}, "quality 50, as asked"},
        {6, {"--quality", "89"}, {89, 2, 2}, "quality 89 (as asked) and 4:2:0 (the default)"},
        {6, {"--quality", "90"}, {90, 1, 1}, "quality 90 (as asked) and 4:4:4 (the default)"},
        {6, {"--quality", "97", "--subsampling", "420"}, {97, 2, 2}, "quality 97 and 4:2:0, as asked"},
        {6, {"--quality", "60", "--progressive"}, {60, 2, 2, true},
         "quality 60 (as asked), 4:2:0 (the default) and progressive (as asked)"},
    };
    for (const auto& c : cases) {
        const auto& in = inputs[c.input];
        SCOPED_TRACE(std::string(in.what) + " " + ::testing::PrintToString(c.options));
        const Pixels picture = TestPixels(40, 24, in.channels, 5);
        const std::string input = JoinPath(folder, in.kind.quality == 0 ? "in.png" : "in.jpg");
        // Quality 0 marks the PNG row, so it chooses both the name and the maker. `picture` goes
        // into the JPEG inputs alone; the PNG makes its own pixels from the seed.
        ASSERT_TRUE(WriteBytes(input, in.kind.quality == 0 ? MakePng({PNG_COLOR_TYPE_RGB, 8}, 40, 24, 5)
                                                           : MakeJpeg(picture, in.kind)));
        // Taken from the finished file and not from `picture`, because the tool starts from what
        // the lossy input decodes to.
        Pixels source;
        ASSERT_TRUE(Decode(ReadBytes(input), source));
        const Pixels sharp = SharpenedPixels(source);

        // A copy, so that c.options stays without -v for the plain run at the end of the loop.
        std::vector<std::string> options = c.options;
        options.push_back("-v");
        const ToolRun run = Sharpen(input, output, options);
        ASSERT_EQ(run.exitCode, kExitOk) << run.err;
        // The closing newline is part of the search: a line that goes on with further words does
        // not match.
        EXPECT_NE(run.out.find(output + ": " + c.said + "\n"), std::string::npos) << run.out;
        if (c.japanese != nullptr) {  // the same facts in Japanese
            std::vector<std::string> args = {Tool()};
            args.insert(args.end(), options.begin(), options.end());
            args.insert(args.end(), {input, output});
            // Writes the same output again, so in rows with Japanese text the file read below is
            // the one from this run.
            const ToolRun ja = RunTool(args, {"LMFOCUS_LANG=ja"});
            ASSERT_EQ(ja.exitCode, kExitOk) << ja.err;
            EXPECT_NE(ja.out.find(output + ": " + c.japanese + "\n"), std::string::npos) << ja.out;
        }
        Pixels tools, reference;
        JpegFacts got, want;
        ASSERT_TRUE(ReadJpeg(ReadBytes(output), tools, nullptr, &got));
        // Encodes the reference result with the expected settings. Its quantisation table stands
        // for the quality, so the tool's quality is checked by comparing tables and nobody has to
        // work a quality number back out of one.
        ASSERT_TRUE(ReadJpeg(MakeJpeg(sharp, c.expected), reference, nullptr, &want));
        EXPECT_EQ(got.components, in.channels);
        // The sampling factors are compared with the table's own numbers, so for a grey file both
        // must be 1.
        EXPECT_EQ(got.hSample, c.expected.hSample);
        EXPECT_EQ(got.vSample, c.expected.vSample);
        EXPECT_EQ(got.progressive, c.expected.progressive);
        EXPECT_EQ(got.lumaTable, want.lumaTable);  // the quality
        ExpectSamePixels(tools, reference);

        // Without -v nothing more is said than before.
        const ToolRun plain = Sharpen(input, output, c.options);
        ASSERT_EQ(plain.exitCode, kExitOk) << plain.err;
        EXPECT_EQ(plain.out.find("quality"), std::string::npos) << plain.out;
    }
}

// A photo-like picture (smooth shading, texture a few pixels across, a
// little grain) at quality 80, 4:2:0: sharpened into JPEG it stays about
// the size it was, where quality 92 at 4:4:4 makes it 2.6 times as large.
TEST(ImageTool, APhotosJpegStaysAboutItsSize) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    // 640 x 480 is large enough that headers hardly count in the file size, which is what this
    // test measures.
    constexpr int32_t kWidth = 640, kHeight = 480, kCell = 4;  // texture: a value every 4 pixels, between them linear
    uint32_t seed = 77;
    // The blend below reads the cell to the right and the one beneath as well. The last column, x
    // = 639, lies in cell 159 and needs 160, so 161 columns would do; the 2 gives 162, and 122
    // rows in the same way.
    const int32_t cellsX = kWidth / kCell + 2, cellsY = kHeight / kCell + 2;
    std::vector<int> texture(static_cast<size_t>(cellsX) * cellsY * 3);
    // Values from -20 to 20, one per cell corner and colour. They are drawn before the grain from
    // the same seed, so the picture is the same in each run.
    for (int& t : texture) t = static_cast<int>(NextRandom(seed) % 41) - 20;
    const auto at = [&](int32_t cx, int32_t cy, int c) { return texture[(static_cast<size_t>(cy) * cellsX + cx) * 3 + c]; };
    Pixels photo;
    photo.width = kWidth;
    photo.height = kHeight;
    photo.channels = 3;
    for (int32_t y = 0; y < kHeight; ++y) {
        const int32_t cy = y / kCell, ty = y % kCell;
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t cx = x / kCell, tx = x % kCell;
            // Slow gradients, different for each colour: red runs from 60 to 218, green from 90 to
            // 149, blue from 180 down to 81. With at most 20 of texture and 1 of grain on top the
            // values stay within 0 to 255, so the clamp below does not flatten any area.
            const int shade[3] = {60 + x * 120 / kWidth + y * 40 / kHeight, 90 + (x + y) * 60 / (kWidth + kHeight),
                                  180 - y * 100 / kHeight};
            for (int c = 0; c < 3; ++c) {
                // Linear blend between four corners, in whole numbers. Across, the weights add up
                // to 4, and down again to 4, hence the division by 16. With 8 in the upper left
                // corner, 0 in the others and tx = ty = 1: top = 8 * 3 = 24, and 24 * 3 / 16 = 4.
                const int top = at(cx, cy, c) * (kCell - tx) + at(cx + 1, cy, c) * tx;
                const int bottom = at(cx, cy + 1, c) * (kCell - tx) + at(cx + 1, cy + 1, c) * tx;
                // -1, 0 or 1, drawn anew for each colour of each pixel.
                const int grain = static_cast<int>(NextRandom(seed) % 3) - 1;
                const int v = shade[c] + (top * (kCell - ty) + bottom * ty) / (kCell * kCell) + grain;
                photo.data.push_back(static_cast<uint8_t>(std::clamp(v, 0, 255)));
            }
        }
    }
    const std::string input = JoinPath(folder, "photo.jpg");
    const std::string output = JoinPath(folder, "sharp.jpg");
    ASSERT_TRUE(WriteBytes(input, MakeJpeg(photo, {80, 2, 2})));
    const ToolRun run = Sharpen(input, output);
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    const double in = static_cast<double>(ReadBytes(input).size());
    const double out = static_cast<double>(ReadBytes(output).size());
    // A band of a quarter either way. An input of 100,000 bytes must give more than 75,000 and
    // fewer than 125,000; 2.6 times the size would be 260,000. The lower bound catches an output
    // that shrank because too much quality was lost.
    EXPECT_GT(out, in * 0.75) << in << " -> " << out << " bytes";
    EXPECT_LT(out, in * 1.25) << in << " -> " << out << " bytes";
}

// Sharpens one JPEG into two PNGs that differ in --compression alone, then checks that the option
// changes the size and leaves the pixels as they are.
TEST(ImageTool, PngCompressionShowsInTheOutput) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const std::string input = JoinPath(folder, "in.jpg");
    ASSERT_TRUE(WriteBytes(input, MakeJpeg(TestPixels(40, 24, 3, 5), {95, 1, 1})));
    Pixels source;
    ASSERT_TRUE(ReadJpeg(ReadBytes(input), source));
    const Pixels sharp = SharpenedPixels(source);

    // PNG compression: level 0 stores, level 9 packs; the pixels are the same.
    const std::string png0 = JoinPath(folder, "c0.png");
    const std::string png9 = JoinPath(folder, "c9.png");
    ASSERT_EQ(Sharpen(input, png0, {"--compression", "0"}).exitCode, kExitOk);
    ASSERT_EQ(Sharpen(input, png9, {"--compression", "9"}).exitCode, kExitOk);
    // The bare pixels take 40 * 24 * 3 = 2880 bytes. A PNG that stores them without packing must
    // be larger, since it adds a filter byte per row and its chunks around them.
    EXPECT_GT(ReadBytes(png0).size(), 40u * 24 * 3);
    EXPECT_LT(ReadBytes(png9).size(), ReadBytes(png0).size());
    Pixels p0, p9;
    ASSERT_TRUE(ReadPng(ReadBytes(png0), p0));
    ASSERT_TRUE(ReadPng(ReadBytes(png9), p9));
    // With the two files equal to each other, comparing one of them with the reference covers
    // both.
    EXPECT_EQ(p0.data, p9.data);
    ExpectSamePixels(p0, sharp);
}

// A TIFF structure with one entry: Orientation (0x0112) = 6, big-endian.
std::vector<uint8_t> ExifOrientation6() {
    return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0};
}

// A minimal well-formed RGB display profile: the 128-byte header (size,
// version 2.1, class 'mntr', 'RGB ' to 'XYZ ', 'acsp', the D50 illuminant)
// and an empty tag table, then filler a reader must carry unchanged.
std::vector<uint8_t> TestProfile() {
    // 600 bytes: the 128-byte header, 4 bytes for the number of tags, and 468 of filler.
    std::vector<uint8_t> icc(132 + 468, 0);
    // Big-endian, highest byte first, as ICC profiles want it: the size 600 is stored as 00 00 02
    // 58.
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) icc[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put(0, static_cast<uint32_t>(icc.size()));
    put(8, 0x02100000);
    std::memcpy(&icc[12], "mntrRGB XYZ ", 12);
    std::memcpy(&icc[36], "acsp", 4);
    put(68, 0x0000F6D6);
    put(72, 0x00010000);
    put(76, 0x0000D32D);
    put(128, 0);  // no tags
    // The low byte of i * 7 repeats after 256 steps and not sooner, so bytes that are lost, moved
    // or swapped on the way change the profile and fail the comparison.
    for (size_t i = 132; i < icc.size(); ++i) icc[i] = static_cast<uint8_t>(i * 7);
    return icc;
}

// The same profile, Exif, XMP and comment for both formats, with the density as the caller gives
// it. densityUnit is in the terms of the format the data goes into: PNG_RESOLUTION_METER and
// JPEG's "per inch" are both the number 1, so a unit means something only together with the file
// it belongs to.
FileMeta SampleMeta(int densityUnit, uint32_t density) {
    FileMeta m;
    m.icc = TestProfile();
    m.exif = ExifOrientation6();
    m.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    m.densityUnit = densityUnit;
    m.densityX = density;
    m.densityY = density;
    m.text = {{"Comment", "sharpen me"}};
    return m;
}

// Sends metadata through the four pairings of PNG and JPEG. Profile, Exif and XMP must arrive byte
// for byte, while the density is converted to the unit of the output format.
TEST(ImageTool, MetadataRoundTripsAcrossFormats) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const Pixels picture = TestPixels(16, 12, 3, 3);
    // PNG in: 3780 per metre (96 per inch), a second text entry.
    FileMeta pngMeta = SampleMeta(PNG_RESOLUTION_METER, 3780);
    pngMeta.text.push_back({"Author", "lm test"});
    const std::string pngIn = JoinPath(folder, "in.png");
    ASSERT_TRUE(WriteBytes(pngIn, MakePng({PNG_COLOR_TYPE_RGB, 8}, 16, 12, 4, &pngMeta)));
    // JPEG in: 72 per inch.
    const FileMeta jpegMeta = SampleMeta(1, 72);
    const std::string jpegIn = JoinPath(folder, "in.jpg");
    ASSERT_TRUE(WriteBytes(jpegIn, MakeJpeg(picture, {90, 1, 1}, &jpegMeta)));

    // allText is false for PNG to JPEG, where two text entries go in and just the first is
    // required to arrive. The other three directions compare the whole list.
    const auto check = [&](const FileMeta& got, const FileMeta& sent, bool allText) {
        EXPECT_EQ(got.icc, sent.icc);
        EXPECT_EQ(got.exif, sent.exif);  // Orientation 6 unchanged: pixels are not rotated
        EXPECT_EQ(got.xmp, sent.xmp);
        if (allText) {
            EXPECT_EQ(got.text, sent.text);
        } else {
            // Guards the [0] in the next line. It leaves this lambda and not the test, so the
            // density checks after the call still run.
            ASSERT_FALSE(got.text.empty());
            EXPECT_EQ(got.text[0], sent.text[0]);
        }
    };
    const std::string pngOut = JoinPath(folder, "out.png");
    const std::string jpegOut = JoinPath(folder, "out.jpg");
    {
        SCOPED_TRACE("PNG to PNG");
        ASSERT_EQ(Sharpen(pngIn, pngOut).exitCode, kExitOk);
        Pixels p;
        FileMeta got;
        ASSERT_TRUE(ReadPng(ReadBytes(pngOut), p, &got));
        check(got, pngMeta, true);
        EXPECT_EQ(got.densityUnit, PNG_RESOLUTION_METER);
        EXPECT_EQ(got.densityX, 3780u);
        EXPECT_EQ(got.densityY, 3780u);
    }
    {
        SCOPED_TRACE("PNG to JPEG");
        const ToolRun run = Sharpen(pngIn, jpegOut);
        ASSERT_EQ(run.exitCode, kExitOk) << run.err;
        Pixels p;
        FileMeta got;
        ASSERT_TRUE(ReadJpeg(ReadBytes(jpegOut), p, &got));
        check(got, pngMeta, false);
        // 3780 per metre is 96 per inch or 38 per centimetre.
        EXPECT_TRUE((got.densityUnit == 1 && got.densityX == 96) || (got.densityUnit == 2 && got.densityX == 38))
            << got.densityUnit << " " << got.densityX;
        // Pixels are square in the input and must stay so, whichever of the two units was chosen.
        EXPECT_EQ(got.densityX, got.densityY);
    }
    {
        SCOPED_TRACE("JPEG to PNG");
        ASSERT_EQ(Sharpen(jpegIn, pngOut).exitCode, kExitOk);
        Pixels p;
        FileMeta got;
        ASSERT_TRUE(ReadPng(ReadBytes(pngOut), p, &got));
        check(got, jpegMeta, true);
        EXPECT_EQ(got.densityUnit, PNG_RESOLUTION_METER);
        // 72 / 0.0254 = 2834.6 per metre, rounded to the nearest whole number.
        EXPECT_EQ(got.densityX, 2835u);  // 72 per inch
    }
    {
        SCOPED_TRACE("JPEG to JPEG");
        ASSERT_EQ(Sharpen(jpegIn, jpegOut).exitCode, kExitOk);
        Pixels p;
        FileMeta got;
        ASSERT_TRUE(ReadJpeg(ReadBytes(jpegOut), p, &got));
        check(got, jpegMeta, true);
        EXPECT_EQ(got.densityUnit, 1);
        EXPECT_EQ(got.densityX, 72u);
    }
}

// Covers a failed run onto an existing file, a run whose output is its own input, and both
// together. The folder listing is compared as well as the bytes, so a leftover temporary file also
// fails the test.
TEST(ImageTool, OutputIsReplacedOnlyBySuccess) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    // 256 x 256 noise makes a file long enough that a cut at two thirds falls among the pixel
    // rows. The failure then comes after rows have been read, when output may already be under
    // way.
    const std::vector<uint8_t> png = MakePng({PNG_COLOR_TYPE_RGB, 8}, 256, 256, 8);
    Pixels source;
    ASSERT_TRUE(ReadPng(png, source));
    const std::string good = JoinPath(folder, "good.png");
    const std::string cut = JoinPath(folder, "cut.png");
    const std::string target = JoinPath(folder, "target.png");
    ASSERT_TRUE(WriteBytes(good, png));
    ASSERT_TRUE(WriteBytes(cut, std::vector<uint8_t>(png.begin(), png.begin() + png.size() * 2 / 3)));
    const std::vector<uint8_t> old = MakePng({PNG_COLOR_TYPE_GRAY, 8}, 3, 3, 1);
    ASSERT_TRUE(WriteBytes(target, old));
    // Taken once good.png, cut.png and target.png are in place; self.png and self.jpg come later,
    // which the last check allows for.
    const std::set<std::string> before = Listing(folder);

    // A run that fails part-way through the image.
    const ToolRun failed = Sharpen(cut, target);
    EXPECT_EQ(failed.exitCode, kExitInputFormat) << failed.err;
    EXPECT_NE(failed.err.find("truncated PNG after row"), std::string::npos) << failed.err;
    EXPECT_EQ(ReadBytes(target), old);
    EXPECT_EQ(Listing(folder), before);

    // Written over itself: the input is read whole before it is replaced.
    const std::string self = JoinPath(folder, "self.png");
    ASSERT_TRUE(WriteBytes(self, png));
    const ToolRun run = Sharpen(self, self, {"-v"});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    Pixels result;
    ASSERT_TRUE(ReadPng(ReadBytes(self), result));
    ExpectSamePixels(result, SharpenedPixels(source));
    // With -v the tool says that it is about to replace its own input.
    EXPECT_NE(run.out.find("the input itself"), std::string::npos) << run.out;
    // The same for a JPEG, compared with libjpeg's encoding of the reference.
    const std::string selfJpeg = JoinPath(folder, "self.jpg");
    ASSERT_TRUE(WriteBytes(selfJpeg, MakeJpeg(TestPixels(48, 32, 3, 4), {92, 1, 1})));
    Pixels jpegSource, jpegResult, jpegReference;
    ASSERT_TRUE(ReadJpeg(ReadBytes(selfJpeg), jpegSource));
    ASSERT_EQ(Sharpen(selfJpeg, selfJpeg).exitCode, kExitOk);
    ASSERT_TRUE(ReadJpeg(ReadBytes(selfJpeg), jpegResult));
    // No options were given, and the tool keeps a JPEG input's settings, so the reference is
    // encoded with the input's own 92 at 4:4:4. jpegSource was read before the run, since the file
    // is replaced by it.
    ASSERT_TRUE(ReadJpeg(MakeJpeg(SharpenedPixels(jpegSource), {92, 1, 1}), jpegReference));
    ExpectSamePixels(jpegResult, jpegReference);
    // ... and a damaged file written over itself stays as it was.
    const std::vector<uint8_t> cutBytes = ReadBytes(cut);
    EXPECT_EQ(Sharpen(cut, cut).exitCode, kExitInputFormat);
    EXPECT_EQ(ReadBytes(cut), cutBytes);
    EXPECT_EQ(Listing(folder).size(), before.size() + 2);  // self.png and self.jpg only
}

// A run ended from outside mid-way, at several points of the write (a
// percentage of the whole run's time after the output began to be
// written): the target keeps its old bytes, the input is intact, and
// nothing is left in the folder natively (the output is an unnamed file
// until it is complete); on Windows only the named temporary file. A run
// that ended by itself before the later points left the whole output and
// nothing else. Hard: SIGKILL, else SIGTERM (on Windows both
// TerminateProcess).
void ExpectKilledRunsLeaveTheFolderAsItWas(bool hard, const std::vector<int>& percents) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    Pixels holds;
    // 2400 x 2400 x 3 is about 17 MB of pixels. Together with compression level 9 this makes the
    // run long enough to be stopped part-way. `holds` is there because MakeBmp wants somewhere to
    // put the pixels; it is not used.
    const std::vector<uint8_t> big = MakeBmp(BmpKind::Rgb24, 2400, 2400, 3, holds);
    const std::string input = JoinPath(folder, "big.bmp");
    const std::string target = JoinPath(folder, "target.png");
    ASSERT_TRUE(WriteBytes(input, big));
    const std::vector<std::string> args = {Tool(), "--compression", "9", input, target};
    // The whole run once, timed, for the points to kill at and the bytes a
    // run that ends first leaves.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunTool(args).exitCode, kExitOk);
    // Covers the whole run, start-up included, whereas the delay passed to KillMidRun counts from
    // the start of the write. The later points can therefore fall after the end of a run, which
    // the loop accepts.
    const int runMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start).count());
    const std::vector<uint8_t> whole = ReadBytes(target);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    int killedMidRun = 0;
    for (const int percent : percents) {
        // For a run of 1200 ms, 25 percent means 300 ms after the write began.
        const int afterMs = runMs * percent / 100;
        SCOPED_TRACE(std::string(hard ? "hard kill" : "terminate") + " " + std::to_string(afterMs) +
                     " ms into the write of a " + std::to_string(runMs) + " ms run");
        // Put back in each round: the timed run, and any later run that finishes before it is
        // stopped, leave the whole output here.
        ASSERT_TRUE(WriteBytes(target, old));
        const std::set<std::string> before = Listing(folder);
        const bool midRun = KillMidRun(args, folder, hard, afterMs);
        killedMidRun += midRun;
        // There are two permitted contents and nothing between them: the old bytes if the run was
        // stopped, the complete file if it ended first. The second relies on the tool writing the
        // same bytes for the same input.
        EXPECT_EQ(ReadBytes(target), midRun ? old : whole);
        EXPECT_EQ(ReadBytes(input), big);
        const std::set<std::string> after = Listing(folder);
        std::vector<std::string> added;
        // set_difference needs sorted ranges, which std::set gives. The target exists before and
        // after, so it does not count as added.
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
        EXPECT_EQ(added.size(), midRun && EndLeavesTempFile(folder, hard) ? 1u : 0u);
        for (const std::string& name : added) {
            // rfind from position 0 matches at the very start or not at all, so this asks whether
            // the name begins with ".target.png.".
            EXPECT_EQ(name.rfind(".target.png.", 0), 0u) << name;
            // Removed so that the next round starts from the same folder. u8path reads the name as
            // UTF-8, where a plain path would take the system's code page on Windows.
            fs::remove(fs::u8path(JoinPath(folder, name)));
        }
    }
    // At least the kill right as the write began came mid-run.
    EXPECT_GE(killedMidRun, 1);
}

// 0 stops the run as soon as its write is noticed; the other points come well into it.
TEST(ImageTool, HardKilledRunLeavesTheFolderAsItWas) { ExpectKilledRunsLeaveTheFolderAsItWas(true, {0, 25, 50}); }

TEST(ImageTool, TerminatedRunLeavesTheFolderAsItWas) { ExpectKilledRunsLeaveTheFolderAsItWas(false, {0, 33}); }

// A BMP of 66 bytes that can declare any size: a 54-byte header and 12 bytes of pixels. Cases use
// it for dimensions that must be refused from the header, without a large file on disk.
std::vector<uint8_t> BmpHeader(int32_t width, int32_t height, uint16_t bits) {
    std::vector<uint8_t> b = {'B', 'M'};
    // Lowest byte first, as BMP stores its numbers; n is 2 or 4 bytes.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // File size, reserved, where the pixels begin, and the length of the second header. 54 is the
    // 14 bytes of the first header plus those 40.
    put(66, 4); put(0, 4); put(54, 4); put(40, 4);
    // The cast keeps the bits of a negative number: -10 is written as FFFFFFF6 and reads back as
    // -10.
    put(static_cast<uint32_t>(width), 4); put(static_cast<uint32_t>(height), 4);
    put(1, 2); put(bits, 2); put(0, 4); put(0, 4); put(2835, 4); put(2835, 4); put(0, 4); put(0, 4);
    b.resize(66, 0x40);  // a few pixel bytes
    return b;
}

// The lines of `text`, without their "\n".
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        // Without a further newline find gives npos, and min turns that into the end of the text,
        // so an unfinished last line counts too. "a\nb" and "a\nb\n" both give two lines, and an
        // empty line in the middle is kept.
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A table of runs that must fail, each with its exit code and a piece of the message. Each is run
// in English and again in Japanese, and none may create the output or leave a temporary file.
TEST(ImageTool, HostileInputsAndBadCommandLines) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const std::vector<uint8_t> png = MakePng({PNG_COLOR_TYPE_RGB, 8}, 30, 20, 2);
    const std::vector<uint8_t> bigPng = MakePng({PNG_COLOR_TYPE_RGB, 8}, 256, 256, 2);
    const std::vector<uint8_t> jpeg = MakeJpeg(TestPixels(64, 48, 3, 2), {90, 2, 2});
    Pixels holds;
    const std::vector<uint8_t> bmp = MakeBmp(BmpKind::Rgb24, 30, 20, 2, holds);
    const std::vector<uint8_t> tiny = MakePng({PNG_COLOR_TYPE_RGB, 8}, 5, 5, 3);
    std::vector<uint8_t> badCrc = png;
    // The 8-byte signature, 8 bytes of length and type and 13 of data put the CRC at offset 29.
    // XOR with a value other than 0 is sure to change the byte.
    badCrc[8 + 8 + 13] ^= 0x55;  // the CRC of IHDR
    std::vector<uint8_t> zeroWidth = png;
    zeroWidth[16] = zeroWidth[17] = zeroWidth[18] = zeroWidth[19] = 0;
    // The width is stored in bytes 16 to 19, inside the IHDR chunk that starts at 8. With the CRC
    // made right again the file gets past that check and is refused for its width, which is what
    // the case is about.
    FixCrc(zeroWidth, 8);

    // Returns the path so that a file can be made right inside the table. These calls run while
    // the table is built, so the files of all cases are in the folder before the first run.
    const auto file = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = JoinPath(folder, name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    };
    const auto cut = [](const std::vector<uint8_t>& bytes, size_t keep) {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(keep, bytes.size()));
    };
    const std::string good = file("good.png", png);
    const std::string out = JoinPath(folder, "out.png");
    // Path() ends with a separator. With and without it are separate cases, as the tool must
    // recognise a folder either way.
    const std::string folderAsTyped = folder.substr(0, folder.size() - 1);  // no separator at the end
    ASSERT_TRUE(MakeFolder(JoinPath(folder, "sub.png")));
    const UnwritableOutput held(folder);
    const std::string& unwritable = held.Path();
    bool unwritableExists = false;
    // Remembered with the flag that says whether the path exists at all, since an absent file and
    // an empty one could otherwise look the same after the loop.
    const Bytes unwritableBefore = ReadBytes(unwritable, &unwritableExists);
    const std::vector<std::string> systemTexts = SystemErrorTexts();

    const struct {
        const char* what;
        std::vector<std::string> args;
        int code;
        // Looked for anywhere in stderr. Most start with the file's name, so the message must also
        // be about the right file. Two cases sit just over a limit: width 76695820 against
        // 76695819, and 5 x 5 = 25 pixels against 24.
        const char* message;
    } cases[] = {
        {"PNG cut in the signature", {file("c1.png", cut(png, 5)), out}, kExitInputFormat, "c1.png: not a"},
        {"PNG cut in IHDR", {file("c2.png", cut(png, 20)), out}, kExitInputFormat, "c2.png: truncated"},
        {"PNG cut in IDAT", {file("c3.png", cut(png, png.size() / 2)), out}, kExitInputFormat, "c3.png: truncated"},
        {"PNG cut mid-image", {file("c4.png", cut(bigPng, bigPng.size() * 2 / 3)), out}, kExitInputFormat,
         "c4.png: truncated PNG after row"},
        {"PNG CRC error", {file("crc.png", badCrc), out}, kExitInputFormat, "crc.png: PNG CRC error"},
        {"PNG width 0", {file("zero.png", zeroWidth), out}, kExitInputFormat, "zero.png: bad PNG"},
        {"JPEG cut in the header", {file("c1.jpg", cut(jpeg, 100)), out}, kExitInputFormat, "c1.jpg: truncated"},
        {"JPEG cut in the scan", {file("c2.jpg", cut(jpeg, jpeg.size() * 2 / 3)), out}, kExitInputFormat,
         "c2.jpg: truncated JPEG after row"},
        {"BMP cut in the pixels", {file("c1.bmp", cut(bmp, bmp.size() / 2)), out}, kExitInputFormat, "c1.bmp: BMP"},
        {"66-byte BMP of 20000 x 30000", {file("huge.bmp", BmpHeader(20000, 30000, 24)), out}, kExitInputFormat,
         "huge.bmp: BMP declares 20000 x 30000"},
        {"BMP width 0", {file("w0.bmp", BmpHeader(0, 10, 24)), out}, kExitInputFormat, "w0.bmp: BMP width"},
        {"BMP height 0", {file("h0.bmp", BmpHeader(10, 0, 24)), out}, kExitInputFormat, "h0.bmp: BMP height"},
        {"BMP width negative", {file("neg.bmp", BmpHeader(-10, 10, 24)), out}, kExitInputFormat, "neg.bmp: BMP width"},
        {"width beyond the filter's block", {file("wide.bmp", BmpHeader(76695820, 1, 24)), out},
         kExitInputFormat,
         "wide.bmp: BMP width 76695820 exceeds the limit 76695819"},
        {"--max-pixels", {"--max-pixels", "24", file("tiny.png", tiny), out}, kExitInputFormat,
         "tiny.png: PNG of 5x5 pixels exceeds the limit"},
        {"empty file", {file("empty.png", {}), out}, kExitInputFormat, "empty.png: empty file"},
        {"not an image", {file("text.png", {'h', 'i', '\n'}), out}, kExitInputFormat,
         "text.png: not a PNG, JPEG, BMP, TIFF or WebP file"},
        {"unknown output format", {good, JoinPath(folder, "out.gif")}, kExitOutput,
         "name a .png, .jpg, .bmp, .tif or .webp file"},
        {"missing input", {JoinPath(folder, "none.png"), out}, kExitInputMissing, "none.png: cannot open: "},
        {"input is a folder", {folderAsTyped, out}, kExitInputMissing, "cannot open: it is a folder"},
        {"input is a folder, named with a separator", {folder, out}, kExitInputMissing,
         "cannot open: it is a folder"},
        {"output folder missing", {good, JoinPath(JoinPath(folder, "none"), "out.png")}, kExitOutput,
         "cannot create a file in its folder"},
        {"output is a folder", {good, JoinPath(folder, "sub.png")}, kExitOutput, "sub.png: it is a folder"},
        {"output a folder with no extension", {good, folderAsTyped}, kExitOutput,
         "a folder; to write into it, give -o "},
        {"output a folder yet to be made", {good, JoinPath(folder, "new") + std::string(1, PathSeparator())},
         kExitOutput, "a folder; to write into it, give -o "},
        {"output not writable", {good, unwritable}, kExitOutput, ".png: cannot "},
        {"no arguments", {}, kExitUsage, "name an INPUT and an OUTPUT file\ntry '"},
        {"one argument", {good}, kExitUsage, "name an INPUT and an OUTPUT file"},
        {"bad quality", {"--quality", "0", good, out}, kExitUsage, "--quality takes"},
        {"unknown option", {"--sharper", good, out}, kExitUsage, "unknown option '--sharper'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {Tool()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Works for the whole loop because no case is meant to succeed: once `out` appeared, the
        // later rounds would fail here too.
        EXPECT_FALSE(PathExists(out));
        EXPECT_EQ(run.out.find("wrote"), std::string::npos);
        // In Japanese: the same end, and no English left in any line but
        // the names, the options and the system's text.
        const ToolRun japanese = RunTool(args, {"LMFOCUS_LANG=ja"});
        EXPECT_EQ(japanese.exitCode, c.code) << japanese.err;
        // Guards the check below: an unchanged English message would mean that the language
        // setting had no effect.
        EXPECT_NE(japanese.err, run.err);
        // Text that may stay English in a Japanese message: the command line itself, with its
        // paths and options, and the operating system's own error texts.
        std::vector<std::string> passing = args;
        passing.insert(passing.end(), systemTexts.begin(), systemTexts.end());
        for (const std::string& line : LinesOf(japanese.err)) EXPECT_EQ(EnglishLeft(line, passing), "") << line;
    }
    bool unwritableStill = false;
    // One comparison after the loop covers all cases, both the bytes and whether the file exists.
    EXPECT_EQ(ReadBytes(unwritable, &unwritableStill), unwritableBefore);
    EXPECT_EQ(unwritableStill, unwritableExists);
    // Nothing but the files made here: no temporary file left by any case.
    for (const std::string& name : Listing(folder)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// Which language a run speaks: LMFOCUS_LANG when set; for lmfocus, else
// the first non-empty of LC_ALL, LC_MESSAGES and LANG ("ja*": Japanese).
TEST(ImageTool, LanguageFromTheEnvironment) {
    const bool localeVariables = kToolName == "lmfocus";  // filterhost.exe: the UI language
    const struct {
        std::vector<std::string> environment;
        bool japanese;
        // True in the rows where a non-empty LMFOCUS_LANG decides. The others depend on the locale
        // variables and are left out for filterhost. The last row is among them because an empty
        // LMFOCUS_LANG counts as not set.
        bool bothTools;
    } cases[] = {
        {{"LMFOCUS_LANG=ja"}, true, true},
        {{"LMFOCUS_LANG=en", "LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8"}, false, true},
        {{"LMFOCUS_LANG=ja", "LC_ALL=C"}, true, true},
        {{"LANG=ja_JP.UTF-8"}, true, false},
        {{"LANG=ja"}, true, false},
        {{"LANG=en_US.UTF-8"}, false, false},
        {{"LC_ALL=C", "LANG=ja_JP.UTF-8"}, false, false},
        {{"LC_ALL=ja_JP.UTF-8", "LC_MESSAGES=C", "LANG=C"}, true, false},
        {{"LC_MESSAGES=ja_JP.UTF-8", "LANG=C"}, true, false},
        {{"LC_MESSAGES=C", "LANG=ja_JP.UTF-8"}, false, false},
        {{"LC_ALL=", "LC_MESSAGES=", "LANG=ja_JP.UTF-8"}, true, false},  // empty: not set
        {{"LMFOCUS_LANG=", "LANG=ja_JP.UTF-8"}, true, false},
    };
    for (const auto& c : cases) {
        if (!c.bothTools && !localeVariables) continue;
        SCOPED_TRACE(c.environment.back());
        // An unknown option is a quick way to make the tool speak: it ends with a usage error, and
        // neither a.png nor b.png has to exist.
        const ToolRun run = RunTool({Tool(), "--sharper", "a.png", "b.png"}, c.environment);
        EXPECT_EQ(run.exitCode, kExitUsage);
        const std::string said = c.japanese ? ": 不明なオプションです: '--sharper'\n" : ": unknown option '--sharper'\n";
        // The message must open stderr, with the tool's name before it; a find anywhere would let
        // other output come first.
        EXPECT_TRUE(run.err.rfind(kToolName + said, 0) == 0) << run.err;
        // Looks for the usage heading of the other language, so a message that is half translated
        // fails as well.
        EXPECT_EQ(run.err.find(c.japanese ? "usage:" : "使い方:"), std::string::npos) << run.err;
    }
}

// Success is quiet (pipe_tool_test.cpp has the rule in full); with -v the
// informational lines go to stdout, and the bar never when piped.
TEST(ImageTool, InformationOnStdoutWithVerboseNoBarWhenPipedAndQuietMeansQuiet) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const std::string input = JoinPath(folder, "in.png");
    const std::string output = JoinPath(folder, "out.png");
    ASSERT_TRUE(WriteBytes(input, MakePng({PNG_COLOR_TYPE_RGB, 8}, 3, 200, 2)));
    const ToolRun plain = Sharpen(input, output);
    ASSERT_EQ(plain.exitCode, kExitOk) << plain.err;
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "");
    const ToolRun run = Sharpen(input, output, {"-v"});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    // Both lines are matched with their newline, so they have to end where expected.
    EXPECT_NE(run.out.find(input + ": 3 x 200\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("wrote " + output + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_EQ(run.err, "");  // not a terminal: no bar

    // Given both, --quiet wins over -v, although it comes first on the command line.
    const ToolRun quiet = Sharpen(input, output, {"--quiet", "-v"});
    ASSERT_EQ(quiet.exitCode, kExitOk) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");

    const ToolRun help = RunTool({Tool(), "--help"});
    EXPECT_EQ(help.exitCode, kExitOk);
    EXPECT_NE(help.out.find("--max-pixels N"), std::string::npos);
}

// Runs the tool with a terminal for stderr and takes the captured text apart into the states of
// the bar.
TEST(ImageTool, ProgressBarOnATerminalClimbsAndEndsFull) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const std::string input = JoinPath(folder, "tall.png");
    const std::string output = JoinPath(folder, "out.png");
    ASSERT_TRUE(WriteBytes(input, MakePng({PNG_COLOR_TYPE_RGB, 8}, 3, 200, 2)));
    ToolRun run;
    // Without a terminal the rest has nothing to look at, so the test is skipped and not failed.
    if (!RunToolOnTerminal({Tool(), input, output}, run)) GTEST_SKIP() << "no terminal for a test here";
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    // Each state is drawn after a carriage return; the last one ends the line.
    std::vector<std::string> states;
    for (size_t at = run.err.find('\r'); at != std::string::npos; at = run.err.find('\r', at + 1)) {
        // A drawn state is 27 characters: 22 for the brackets with their 20 cells, a space and 4
        // for the percentage, padded on the left so that each state covers the one before.
        states.push_back(run.err.substr(at + 1, 27));
    }
    // Steps of 2.5 percent, shown rounded down, give 40 states from 0 to 97, and the full bar is
    // the 41st. State 20 is therefore 20 * 2.5 = 50 percent with 10 of 20 cells filled.
    ASSERT_EQ(states.size(), 41u) << run.err;  // 0, 2, 5, ... 97 and the close
    EXPECT_EQ(states.front(), "[--------------------]   0%");
    EXPECT_EQ(states[20], "[##########----------]  50%");
    EXPECT_EQ(states.back(), "[####################] 100%");
    // Cut at the last carriage return and compared to the end, so nothing may be printed after the
    // full bar and its newline.
    EXPECT_EQ(run.err.substr(run.err.rfind('\r') + 1), "[####################] 100%\n");
    EXPECT_EQ(run.out.find('\r'), std::string::npos);  // the bar is on stderr only

    // ASSERT here, since the first run has shown that a terminal can be had. `run` is filled anew.
    ASSERT_TRUE(RunToolOnTerminal({Tool(), "--quiet", input, output}, run));
    EXPECT_EQ(run.exitCode, kExitOk);
    EXPECT_EQ(run.err, "");
}

// The folder and both files have Japanese names, and the input's also has a space, so each path
// goes through the command line, opening and replacing as UTF-8.
TEST(ImageTool, FileNamesOutsideAscii) {
    const TempFolder scratch;
    const std::string folder = JoinPath(scratch.Path(), "\xE7\x94\xBB\xE5\x83\x8F");  // 画像
    ASSERT_TRUE(MakeFolder(folder));
    const std::vector<uint8_t> png = MakePng({PNG_COLOR_TYPE_RGB, 8}, 6, 5, 4);
    Pixels source;
    ASSERT_TRUE(ReadPng(png, source));
    // A \x escape takes in as many hex digits as follow it. The space here and the dot below end
    // it; a name going on with a letter from a to f would need the string split.
    const std::string input = JoinPath(folder, "\xE5\x85\xA5\xE5\x8A\x9B sample.png");  // 入力
    const std::string output = JoinPath(folder, "\xE5\x87\xBA\xE5\x8A\x9B.png");        // 出力
    ASSERT_TRUE(WriteBytes(input, png));
    const ToolRun run = Sharpen(input, output);
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    Pixels result;
    ASSERT_TRUE(ReadPng(ReadBytes(output), result));
    ExpectSamePixels(result, SharpenedPixels(source));
    // The input and the output: a name mangled on the way would show up as a further file, or as a
    // missing one.
    EXPECT_EQ(Listing(folder).size(), 2u);
}



// ---- --fail-on: what is refused, what passes with a notice, what is kept ----

// The lines of stderr that are the tool's notices about `file`.
std::vector<std::string> NoticesAbout(const std::string& err, const std::string& file) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < err.size()) {
        const size_t end = err.find('\n', start);
        const std::string line = err.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Matches the path with its colon anywhere in the line, because the tool's name stands
        // before it. Lines about other files, or about none, are left out.
        if (line.find(file + ": ") != std::string::npos) lines.push_back(line);
        start = end == std::string::npos ? err.size() : end + 1;
    }
    return lines;
}

// Gives the offset of a chunk's length field, or the file's size if there is no such chunk. It
// steps by the data length plus 12 for length, type and CRC: from IHDR at 8 with 13 bytes of data
// to 33. The loop condition keeps both the length and the type within the file before they are
// read.
size_t PngChunk(const std::vector<uint8_t>& png, const char* type) {
    for (size_t at = 8; at + 8 <= png.size(); at += 12 + Get32BE(png, at)) {
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    }
    return png.size();
}

// Damaged files are tried at the levels of --fail-on: refused with one line, accepted with exact
// notices and full pixels, or accepted with some rows filled in. At the end come the --json status
// and a level that does not exist.
TEST(ImageTool, FailureLevelsRefuseKeepAndSayInTheToolsWords) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const Pixels picture = TestPixels(64, 48, 3, 5);
    const std::vector<uint8_t> jpeg = MakeJpeg(picture, {90, 2, 2});
    Pixels jpegPixels;
    ASSERT_TRUE(ReadJpeg(jpeg, jpegPixels));
    std::vector<uint8_t> strayBeforeEnd = jpeg;
    // The last two bytes are JPEG's end marker. Sixteen bytes go in just before it, after the
    // picture data, so the pixels stay whole while the file is no longer clean.
    strayBeforeEnd.insert(strayBeforeEnd.end() - 2, 16, 0x5a);
    // 16 bits per sample on purpose: it makes the tool give a notice of its own about the
    // reduction, which must appear when the file is accepted and be missing when it is refused.
    const std::vector<uint8_t> png = MakePng({PNG_COLOR_TYPE_RGB, 16}, 64, 48, 11);
    Pixels pngPixels;
    ASSERT_TRUE(ReadPng(png, pngPixels));
    // Cut exactly where the end chunk begins, so all pixel data is still there. The two cuts at 60
    // percent below lose rows.
    const std::vector<uint8_t> noIend(png.begin(), png.begin() + long(PngChunk(png, "IEND")));
    const std::vector<uint8_t> cutPng(png.begin(), png.begin() + long(png.size() * 6 / 10));
    const std::vector<uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 6 / 10));

    const std::string tool = Tool().find("filterhost") != std::string::npos ? "filterhost" : "lmfocus";
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        std::vector<std::string> notices;  // the whole of each notice line after "TOOL: IN: "
        // Null both for refused files and for damaged ones accepted under none, where some rows
        // have no true pixels to compare with.
        const Pixels* whole;               // the pixels the output is the sharpen of, where whole
    } cases[] = {
        {"stray bytes before the end marker", strayBeforeEnd, "in.jpg", {}, kExitOk,
         {"stray bytes before a JPEG marker after the last row: ignored (the pixels are whole)"}, &jpegPixels},
        {"stray bytes before the end marker, warning", strayBeforeEnd, "in.jpg", {"--fail-on", "warning"},
         kExitInputFormat, {}, nullptr},
        {"cut JPEG", cutJpeg, "in.jpg", {}, kExitInputFormat, {}, nullptr},
        {"cut JPEG, none", cutJpeg, "in.jpg", {"--fail-on", "none"}, kExitOk, {}, nullptr},
        {"PNG without IEND", noIend, "in.png", {}, kExitOk,
         {"16-bit samples reduced to 8 bits",
          "the PNG file ends after its pixels, before its end chunk (IEND): whatever followed them is lost"},
         &pngPixels},
        {"PNG without IEND, warning", noIend, "in.png", {"--fail-on", "warning"}, kExitInputFormat, {}, nullptr},
        {"cut 16-bit PNG: refused, so no word of the reduction", cutPng, "in.png", {}, kExitInputFormat, {},
         nullptr},
        {"cut PNG, none", cutPng, "in.png", {"--fail-on", "none"}, kExitOk, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string input = JoinPath(folder, c.name);
        const std::string output = JoinPath(folder, "out.png");
        ASSERT_TRUE(WriteBytes(input, c.file));
        const ToolRun run = Sharpen(input, output, c.options);
        ASSERT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::vector<std::string> notices = NoticesAbout(run.err, input);
        // A refused file leaves this loop early because there is no new output to read; out.png
        // may still be there from an earlier round.
        if (c.exitCode != kExitOk) {
            // One line: the reason; no notice of a file that is refused.
            EXPECT_EQ(notices.size(), 1u) << run.err;
            continue;
        }
        Pixels result;
        ASSERT_TRUE(ReadPng(ReadBytes(output), result));
        EXPECT_EQ(result.width, 64);
        EXPECT_EQ(result.height, 48);
        if (c.whole != nullptr) {
            std::vector<std::string> expected;
            for (const std::string& n : c.notices) expected.push_back(tool + ": " + input + ": " + n);
            // The lists must match as a whole, so an extra notice, a missing one or a different
            // order fails.
            EXPECT_EQ(notices, expected) << run.err;
            ExpectSamePixels(result, SharpenedPixels(*c.whole));
        } else {
            // Under none: one notice naming the first damaged row.
            ASSERT_GE(notices.size(), 1u) << run.err;
            // The last notice is the one checked, since the reduction to 8 bits may be reported
            // before it.
            EXPECT_NE(notices.back().find(" row "), std::string::npos) << run.err;
        }
        // A damaged file makes the tool speak in its own words; these two phrases would come from
        // a lower layer.
        EXPECT_EQ(run.err.find("CRC error"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("PNG: "), std::string::npos) << run.err;
    }
    // --json says which outputs hold filled rows.
    ASSERT_TRUE(WriteBytes(JoinPath(folder, "cut.png"), cutPng));
    const ToolRun damaged = Sharpen(JoinPath(folder, "cut.png"), JoinPath(folder, "out.png"), {"--fail-on", "none", "--json"});
    EXPECT_EQ(damaged.exitCode, kExitOk) << damaged.err;
    EXPECT_NE(damaged.out.find("\"status\":\"damaged\""), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("could not be read and were filled"), std::string::npos) << damaged.out;
    ASSERT_TRUE(WriteBytes(JoinPath(folder, "whole.png"), png));
    // The same options on a whole file: the status must come from the state of the picture and not
    // from the level that was asked for.
    const ToolRun whole = Sharpen(JoinPath(folder, "whole.png"), JoinPath(folder, "out.png"), {"--fail-on", "none", "--json"});
    EXPECT_NE(whole.out.find("\"status\":\"written\""), std::string::npos) << whole.out;

    const ToolRun bad = Sharpen(JoinPath(folder, "in.png"), JoinPath(folder, "out.png"), {"--fail-on", "some"});
    EXPECT_EQ(bad.exitCode, kExitUsage);
    EXPECT_NE(bad.err.find("--fail-on takes warning, damage or none, not 'some'"), std::string::npos) << bad.err;
}

}  // namespace
