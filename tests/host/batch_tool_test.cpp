// The batch form as a user runs it (lmfocus natively, filterhost.exe with
// the real LM_FOCUS.dll under Wine): good, damaged and missing files in one
// batch, existing outputs left alone or replaced, --format, the same bytes
// for any -j, output names that meet, the -o folder, --beside, the progress
// line, read-only outputs kept, --json lines, GNU parallel giving the
// batch's bytes, and on Windows the module handed on and wildcards expanded.
#include <gtest/gtest.h>

#include <png.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/host/test_files.h"
#include "tests/host/tool_runner.h"
#include "tests/support/files.h"
#include "job/exit_codes.h"
#include "threads/threads.h"

namespace {

const std::string kToolName = std::string(LM_TOOL_NAME).substr(0, std::string(LM_TOOL_NAME).find('.'));

ToolRun Batch(const std::string& dir, const std::vector<std::string>& inputs,
              std::vector<std::string> options = {}) {
    std::vector<std::string> args = {Tool()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-o");
    args.push_back(dir);
    args.insert(args.end(), inputs.begin(), inputs.end());
    return RunTool(args);
}

void ExpectSharpened(const std::string& output, const Pixels& source) {
    Pixels result;
    ASSERT_TRUE(ReadPng(ReadBytes(output), result)) << output;
    const Pixels expected = SharpenedPixels(source);
    EXPECT_EQ(result.width, expected.width);
    EXPECT_EQ(result.height, expected.height);
    EXPECT_EQ(result.channels, expected.channels);
    EXPECT_TRUE(result.data == expected.data) << output << ": pixels differ from the reference sharpen";
}

// Standard output after filterhost's "filter: TITLE" line.
std::string Summary(const std::string& out) {
    if (out.rfind("filter: ", 0) != 0) return out;
    const size_t end = out.find('\n');
    return end == std::string::npos ? "" : out.substr(end + 1);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class BatchTool : public testing::Test {
  protected:
    const TempFolder scratch;
    const std::string folder = scratch.Path();
    const std::string out = JoinPath(folder, "out");
    std::string Path(const std::string& name) const { return JoinPath(folder, name); }
    std::string Out(const std::string& name) const { return JoinPath(out, name); }
    void SetUp() override { ASSERT_TRUE(MakeFolder(out)); }

    // A PNG input of random RGB(A) samples; its decoded pixels.
    Pixels WritePng(const std::string& name, uint32_t seed, int32_t w = 23, int32_t h = 17) {
        const std::vector<uint8_t> png = MakePng({PNG_COLOR_TYPE_RGB_ALPHA, 8}, w, h, seed);
        Pixels pixels;
        EXPECT_TRUE(ReadPng(png, pixels));
        EXPECT_TRUE(WriteBytes(Path(name), png));
        return pixels;
    }
};

TEST_F(BatchTool, OneBadFileNeverStopsTheOthers) {
    const Pixels good = WritePng("good.png", 1);
    const Pixels last = WritePng("last.png", 2);
    std::vector<uint8_t> damaged = MakePng({PNG_COLOR_TYPE_RGB, 8}, 40, 30, 3);
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(WriteBytes(Path("damaged.png"), damaged));

    const ToolRun run = Batch(out, {Path("good.png"), Path("damaged.png"), Path("missing.png"), Path("last.png")},
                              {"-j", "3"});
    EXPECT_EQ(run.exitCode, kExitSomeFailed) << run.err;
    ExpectSharpened(Out("good.png"), good);
    ExpectSharpened(Out("last.png"), last);
    EXPECT_EQ(Listing(out), (std::set<std::string>{"good.png", "last.png"}));  // no partial file, no temporary
    EXPECT_EQ(Summary(run.out), "done: 4 files, 2 written, 0 skipped, 2 failed\n");
    // Each failure once, with its file and the child's reason, then the count.
    const std::string damagedLine = kToolName + ": " + Path("damaged.png") + ": ";
    const std::string missingLine = kToolName + ": " + Path("missing.png") + ": cannot open: ";
    EXPECT_TRUE(Contains(run.err, damagedLine)) << run.err;
    EXPECT_TRUE(Contains(run.err, missingLine)) << run.err;
    EXPECT_EQ(run.err.find(damagedLine), run.err.rfind(damagedLine)) << run.err;
    EXPECT_EQ(run.err.find(missingLine), run.err.rfind(missingLine)) << run.err;
    EXPECT_FALSE(Contains(run.err, Path("good.png"))) << run.err;
    const std::string count = kToolName + ": 2 of 4 files failed\n";
    ASSERT_GE(run.err.size(), count.size());
    EXPECT_EQ(run.err.substr(run.err.size() - count.size()), count) << run.err;
    EXPECT_FALSE(Contains(run.err, "\r"));  // no progress line on a pipe

    // --quiet: the failures still, the done line not.
    const ToolRun quiet = Batch(out, {Path("missing.png")}, {"--quiet"});
    EXPECT_EQ(quiet.exitCode, kExitInputMissing);  // every file failed alike: that code
    EXPECT_EQ(Summary(quiet.out), "");
    EXPECT_TRUE(Contains(quiet.err, missingLine)) << quiet.err;
    EXPECT_TRUE(Contains(quiet.err, "1 of 1 file failed")) << quiet.err;
}

// In Japanese (the children inherit the language): the failures, each
// once with the child's reason in Japanese, the count and the summary.
TEST_F(BatchTool, SaysItInJapanese) {
    const Pixels good = WritePng("good.png", 1);
    std::vector<uint8_t> damaged = MakePng({PNG_COLOR_TYPE_RGB, 8}, 40, 30, 3);
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(WriteBytes(Path("damaged.png"), damaged));
    const ToolRun run = RunTool({Tool(), "-j", "2", "-o", out, Path("good.png"), Path("damaged.png"), Path("missing.png")},
                                {"LMFOCUS_LANG=ja"});
    EXPECT_EQ(run.exitCode, kExitSomeFailed) << run.err;
    ExpectSharpened(Out("good.png"), good);
    std::string summary = run.out;
    if (summary.rfind("フィルタ: ", 0) == 0) summary.erase(0, summary.find('\n') + 1);
    EXPECT_EQ(summary, "完了: 3 ファイル、書き出し 1、スキップ 0、失敗 2\n");
    for (const std::string& line : {kToolName + ": " + Path("damaged.png") + ": PNG が途中で切れています",
                                    kToolName + ": " + Path("missing.png") + ": 開けません: "}) {
        EXPECT_TRUE(Contains(run.err, line)) << run.err;
        EXPECT_EQ(run.err.find(line), run.err.rfind(line)) << run.err;
    }
    const std::string count = kToolName + ": 3 ファイル中 2 ファイルが失敗しました\n";
    ASSERT_GE(run.err.size(), count.size());
    EXPECT_EQ(run.err.substr(run.err.size() - count.size()), count) << run.err;
}

// A rerun finds its outputs there: skipped, counted apart, exit 0; only
// --overwrite replaces them, and not even that a read-only one.
TEST_F(BatchTool, ExistingOutputsAreSkippedUnlessOverwrite) {
    const Pixels a = WritePng("a.png", 4);
    const Pixels b = WritePng("b.png", 5);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteBytes(Out("a.png"), old));

    ToolRun run = Batch(out, {Path("a.png"), Path("b.png")});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_EQ(ReadBytes(Out("a.png")), old);
    ExpectSharpened(Out("b.png"), b);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Summary(run.out), Path("a.png") + ": skipped (exists; --overwrite replaces it)\n"
                                "done: 2 files, 1 written, 1 skipped, 0 failed\n");

    // The rerun: every output there.
    run = Batch(out, {Path("a.png"), Path("b.png")});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_TRUE(Contains(Summary(run.out), "done: 2 files, 0 written, 2 skipped, 0 failed\n")) << run.out;
    EXPECT_EQ(ReadBytes(Out("a.png")), old);

    run = Batch(out, {Path("a.png"), Path("b.png")}, {"--overwrite"});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    ExpectSharpened(Out("a.png"), a);
    ExpectSharpened(Out("b.png"), b);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Summary(run.out), "done: 2 files, 2 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(Listing(out), (std::set<std::string>{"a.png", "b.png"}));

    // A read-only output stays, --overwrite or not.
    ASSERT_TRUE(WriteBytes(Out("a.png"), old));
    ASSERT_TRUE(MakeReadOnly(Out("a.png")));
    run = Batch(out, {Path("a.png"), Path("b.png")}, {"--overwrite"});
    EXPECT_EQ(run.exitCode, kExitSomeFailed) << run.err;
    EXPECT_EQ(ReadBytes(Out("a.png")), old);
    EXPECT_TRUE(Contains(run.err, kToolName + ": " + Path("a.png") + ": " + Out("a.png") +
                                      ": is read-only; not replaced\n"))
        << run.err;
    EXPECT_EQ(Summary(run.out), "done: 2 files, 1 written, 0 skipped, 1 failed\n");
    EXPECT_EQ(Listing(out), (std::set<std::string>{"a.png", "b.png"}));
}

TEST_F(BatchTool, FormatAndOutputNames) {
    const Pixels rgb = TestPixels(19, 13, 3, 6);
    ASSERT_TRUE(WriteBytes(Path("p.JPEG"), MakeJpeg(rgb, {90, 1, 1})));
    ASSERT_TRUE(WriteBytes(Path("jpeg-named.png"), MakeJpeg(rgb, {90, 1, 1})));
    const Pixels png = WritePng("q.png", 7);
    Pixels bmpHolds;
    ASSERT_TRUE(WriteBytes(Path("r.dib"), MakeBmp(BmpKind::Rgb24, 15, 9, 8, bmpHolds)));
    const std::vector<std::string> inputs = {Path("p.JPEG"), Path("jpeg-named.png"), Path("q.png"), Path("r.dib")};
    const struct {
        std::vector<std::string> options;
        std::vector<const char*> names;  // per input
        const char* magic;               // the format all outputs have; "" each its own
    } cases[] = {
        {{}, {"p.JPEG", "jpeg-named.jpg", "q.png", "r.dib"}, ""},
        {{"--format", "png"}, {"p.png", "jpeg-named.png", "q.png", "r.png"}, "\x89PNG"},
        {{"--format", "bmp"}, {"p.bmp", "jpeg-named.bmp", "q.bmp", "r.dib"}, "BM"},
        {{"--format", "jpeg"}, {"p.JPEG", "jpeg-named.jpg", "q.jpg", "r.jpg"}, "\xFF\xD8\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const TempFolder each;
        const ToolRun run = Batch(each.Path(), inputs, c.options);
        ASSERT_EQ(run.exitCode, kExitOk) << run.err;
        std::set<std::string> names(c.names.begin(), c.names.end());
        EXPECT_EQ(Listing(each.Path()), names);
        for (const char* name : c.names) {
            const Bytes bytes = ReadBytes(JoinPath(each.Path(), name));
            const std::string magic = *c.magic != '\0' ? c.magic : "";
            if (!magic.empty()) {
                EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + magic.size()), magic) << name;
            }
            Pixels decoded;
            EXPECT_TRUE(Decode(bytes, decoded)) << name;
        }
        if (c.options.empty() || c.options[1] == "png") {
            ExpectSharpened(JoinPath(each.Path(), "q.png"), png);
        }
    }
    // The default keeps each input's format: the PNG-named JPEG is a JPEG.
    const TempFolder again;
    ASSERT_EQ(Batch(again.Path(), {Path("jpeg-named.png"), Path("r.dib")}).exitCode, kExitOk);
    EXPECT_EQ(ReadBytes(JoinPath(again.Path(), "jpeg-named.jpg"))[0], 0xFF);
    Pixels bmp;
    ASSERT_TRUE(ReadBmp(ReadBytes(JoinPath(again.Path(), "r.dib")), bmp));
    const Pixels sharpBmp = SharpenedPixels(bmpHolds);
    EXPECT_TRUE(bmp.data == sharpBmp.data);
}

// Each child keeps its own JPEG input's quality, subsampling and
// progressive, as the classic form does; an option given applies to all.
TEST_F(BatchTool, EachJpegKeepsItsOwnInputsSettings) {
    const struct {
        const char* name;
        int channels;
        JpegKind kind;  // quality 0: a PNG input
    } inputs[] = {
        {"a.jpg", 3, {70, 2, 2}},
        {"b.jpg", 3, {95, 1, 1, true}},
        {"c.jpg", 3, {50, 2, 1}},
        {"d.jpg", 1, {85, 1, 1}},
        {"e.png", 3, {0}},
    };
    std::vector<std::string> paths;
    for (const auto& in : inputs) {
        if (in.kind.quality == 0) {
            WritePng(in.name, 3);
        } else {
            ASSERT_TRUE(WriteBytes(Path(in.name), MakeJpeg(TestPixels(27, 19, in.channels, 4), in.kind)));
        }
        paths.push_back(Path(in.name));
    }
    // The luminance table libjpeg writes at a quality.
    const auto tableOf = [](int quality) {
        Pixels pixels;
        JpegFacts facts;
        EXPECT_TRUE(ReadJpeg(MakeJpeg(TestPixels(8, 8, 3, 1), {quality, 1, 1}), pixels, nullptr, &facts));
        return facts.lumaTable;
    };
    const struct {
        std::vector<std::string> options;
        int quality;  // 0: each input's own (92 for the PNG)
    } cases[] = {{{"--format", "jpeg"}, 0}, {{"--format", "jpeg", "--quality", "80"}, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const TempFolder each;
        const ToolRun run = Batch(each.Path(), paths, c.options);
        ASSERT_EQ(run.exitCode, kExitOk) << run.err;
        for (const auto& in : inputs) {
            SCOPED_TRACE(in.name);
            const std::string name = std::string(in.name).substr(0, 1) + ".jpg";
            const Bytes bytes = ReadBytes(JoinPath(each.Path(), name));
            Pixels pixels;
            JpegFacts facts;
            ASSERT_TRUE(ReadJpeg(bytes, pixels, nullptr, &facts));
            const bool png = in.kind.quality == 0;
            const int quality = c.quality != 0 ? c.quality : png ? 92 : in.kind.quality;
            EXPECT_EQ(facts.lumaTable, tableOf(quality));
            EXPECT_EQ(facts.components, in.channels);
            EXPECT_EQ(facts.hSample, png ? (quality >= 90 ? 1 : 2) : in.kind.hSample);
            EXPECT_EQ(facts.vSample, png ? (quality >= 90 ? 1 : 2) : in.kind.vSample);
            EXPECT_EQ(facts.progressive, in.kind.progressive);
            // The classic form makes the same file.
            std::vector<std::string> args = {Tool()};
            if (c.quality != 0) args.insert(args.end(), {"--quality", std::to_string(c.quality)});
            args.insert(args.end(), {Path(in.name), Path("classic.jpg")});
            ASSERT_EQ(RunTool(args).exitCode, kExitOk);
            EXPECT_TRUE(ReadBytes(Path("classic.jpg")) == bytes);
        }
    }
}

TEST_F(BatchTool, AnyJobsGiveTheSameBytes) {
    std::vector<std::string> inputs;
    for (uint32_t i = 0; i < 6; ++i) {
        const std::string name = "in" + std::to_string(i) + ".png";
        WritePng(name, 20 + i, 31 + 7 * static_cast<int32_t>(i), 40);
        inputs.push_back(Path(name));
    }
    ASSERT_TRUE(WriteBytes(Path("in6.jpg"), MakeJpeg(TestPixels(33, 21, 3, 9), {85, 2, 2})));
    inputs.push_back(Path("in6.jpg"));
    std::vector<std::string> folders;
    for (const char* jobs : {"1", "4", "16"}) {
        const std::string dir = Path(std::string("j") + jobs);
        ASSERT_TRUE(MakeFolder(dir));
        const ToolRun run = Batch(dir, inputs, {"-j", jobs, "--compression", "6"});
        ASSERT_EQ(run.exitCode, kExitOk) << jobs << ": " << run.err;
        EXPECT_EQ(Summary(run.out), "done: 7 files, 7 written, 0 skipped, 0 failed\n");
        folders.push_back(dir);
    }
    const std::set<std::string> names = Listing(folders[0]);
    ASSERT_EQ(names.size(), inputs.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Bytes first = ReadBytes(JoinPath(folders[0], name));
        EXPECT_FALSE(first.empty());
        for (size_t i = 1; i < folders.size(); ++i) EXPECT_TRUE(ReadBytes(JoinPath(folders[i], name)) == first);
    }
    // The classic form too: one thread or several, one file's bytes.
    const std::string one = Path("one.png"), four = Path("four.png");
    ASSERT_EQ(RunTool({Tool(), "-j", "1", "--compression", "6", inputs[5], one}).exitCode, kExitOk);
    ASSERT_EQ(RunTool({Tool(), "-j", "4", "--compression", "6", inputs[5], four}).exitCode, kExitOk);
    EXPECT_TRUE(ReadBytes(one) == ReadBytes(four));
    EXPECT_TRUE(ReadBytes(one) == ReadBytes(JoinPath(folders[0], "in5.png")));
}

TEST_F(BatchTool, OutputNamesThatMeetAndTheFolder) {
    ASSERT_TRUE(MakeFolder(Path("x")));
    ASSERT_TRUE(MakeFolder(Path("y")));
    const Pixels first = WritePng(JoinPath("x", "same.png"), 11);
    WritePng(JoinPath("y", "same.png"), 12);
    ToolRun run = Batch(out, {Path(JoinPath("x", "same.png")), Path(JoinPath("y", "same.png"))});
    EXPECT_EQ(run.exitCode, kExitSomeFailed) << run.err;
    ExpectSharpened(Out("same.png"), first);
    EXPECT_TRUE(Contains(run.err, kToolName + ": " + Path(JoinPath("y", "same.png")) + ": " + Out("same.png") +
                                      ": also the output of " + Path(JoinPath("x", "same.png"))))
        << run.err;
    EXPECT_EQ(Listing(out), (std::set<std::string>{"same.png"}));

    // A missing -o folder is made when its parent exists, one level only;
    // a file there is no folder: exit 7, nothing run.
    const std::string made = Path("made");
    run = Batch(made, {Path(JoinPath("y", "same.png"))});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_EQ(Listing(made), (std::set<std::string>{"same.png"}));
    for (const std::string& dir : {Path(JoinPath("nowhere", "deeper")), Path(JoinPath("x", "same.png"))}) {
        SCOPED_TRACE(dir);
        run = Batch(dir, {Path(JoinPath("y", "same.png"))});
        EXPECT_EQ(run.exitCode, kExitOutput);
        EXPECT_TRUE(Contains(run.err, dir + ": no such folder")) << run.err;
        EXPECT_EQ(Summary(run.out), "");
    }
    EXPECT_FALSE(PathExists(Path("nowhere")));

    // Batch options without -o are usage errors; the classic form is as it was.
    run = RunTool({Tool(), "--format", "png", Path(JoinPath("y", "same.png")), Path("z.png")});
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_TRUE(Contains(run.err, "--format is for OUTPUT '-' and the batch forms")) << run.err;
    run = RunTool({Tool(), "-o", out});
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_TRUE(Contains(run.err, "name one or more INPUT files for -o")) << run.err;
}

// --beside: each INPUT (a folder: its pictures, not its subfolder's) is
// written beside itself as NAME-sharp.EXT, the next free "NAME-sharp (N)"
// when that exists; the same bytes as the classic form, the inputs and the
// files already there untouched, a damaged file reported among good ones.
TEST_F(BatchTool, BesideWritesNextToEachInputAndNeverReplaces) {
    const Pixels a = WritePng("a.png", 60);
    const Pixels b = WritePng("b.png", 61);
    ASSERT_TRUE(WriteBytes(Path("b-sharp.png"), {'k', 'e', 'p', 't'}));  // there before
    const std::string pictures = Path("pictures");
    ASSERT_TRUE(MakeFolder(pictures));
    ASSERT_TRUE(MakeFolder(JoinPath(pictures, "deeper")));
    JpegKind jpeg;
    jpeg.quality = 85;
    ASSERT_TRUE(WriteBytes(JoinPath(pictures, "c.jpg"), MakeJpeg(TestPixels(31, 22, 3, 62), jpeg)));
    ASSERT_TRUE(WriteBytes(JoinPath(pictures, "notes.txt"), {'h', 'i'}));
    ASSERT_TRUE(WriteBytes(JoinPath(JoinPath(pictures, "deeper"), "d.png"), ReadBytes(Path("a.png"))));
    std::vector<uint8_t> damaged = MakePng({PNG_COLOR_TYPE_RGB, 8}, 40, 30, 63);
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(WriteBytes(Path("damaged.png"), damaged));
    const std::map<std::string, std::vector<uint8_t>> before = {
        {Path("a.png"), ReadBytes(Path("a.png"))}, {Path("b.png"), ReadBytes(Path("b.png"))},
        {JoinPath(pictures, "c.jpg"), ReadBytes(JoinPath(pictures, "c.jpg"))}};

    const ToolRun run = RunTool({Tool(), "--beside", Path("a.png"), Path("b.png"), Path("damaged.png"), pictures});
    EXPECT_EQ(run.exitCode, kExitSomeFailed) << run.err;
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"a.png", "a-sharp.png", "b.png", "b-sharp.png",
                                                       "b-sharp (2).png", "damaged.png", "out", "pictures"}));
    EXPECT_EQ(Listing(pictures), (std::set<std::string>{"c.jpg", "c-sharp.jpg", "deeper", "notes.txt"}));
    EXPECT_EQ(Listing(JoinPath(pictures, "deeper")), (std::set<std::string>{"d.png"}));
    EXPECT_EQ(ReadBytes(Path("b-sharp.png")), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    for (const auto& input : before) EXPECT_EQ(ReadBytes(input.first), input.second) << input.first;
    ExpectSharpened(Path("a-sharp.png"), a);
    ExpectSharpened(Path("b-sharp (2).png"), b);
    EXPECT_TRUE(Contains(run.out, Path("a.png") + " -> " + Path("a-sharp.png") + "\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, Path("b.png") + " -> " + Path("b-sharp (2).png") + "\n")) << run.out;
    EXPECT_TRUE(Contains(run.err, kToolName + ": " + Path("damaged.png") + ": ")) << run.err;
    EXPECT_TRUE(Contains(Summary(run.out), "done: 4 files, 3 written, 0 skipped, 1 failed\n")) << run.out;

    // The same bytes as the classic form.
    const ToolRun classic = RunTool({Tool(), JoinPath(pictures, "c.jpg"), Out("c.jpg")});
    ASSERT_EQ(classic.exitCode, kExitOk) << classic.err;
    EXPECT_EQ(ReadBytes(JoinPath(pictures, "c-sharp.jpg")), ReadBytes(Out("c.jpg")));

    // Again: a file named gets the next free name; a folder without
    // pictures is one line, no file of the counts.
    const std::string empty = Path("empty");
    ASSERT_TRUE(MakeFolder(empty));
    const ToolRun again = RunTool({Tool(), "--beside", Path("a.png"), empty});
    EXPECT_EQ(again.exitCode, kExitOk) << again.err;
    ExpectSharpened(Path("a-sharp (2).png"), a);
    EXPECT_TRUE(Contains(again.err, empty + ": no PNG, JPEG, BMP, TIFF or WebP file in this folder\n")) << again.err;
    EXPECT_TRUE(Contains(Summary(again.out), "done: 1 file, 1 written, 0 skipped, 0 failed\n")) << again.out;
}

// A folder stands for its originals: run twice over one folder, --beside
// writes each output once and then skips each original; the tool's earlier
// outputs (NAME-sharp.EXT, NAME-sharp (N).EXT beside a NAME.*) are no
// inputs, for --beside and -o alike, while a "-sharp" name with no
// original beside it is an original, and a file named is taken as it is.
TEST_F(BatchTool, AFolderStandsForItsOriginals) {
    const std::string pictures = Path("pictures");
    ASSERT_TRUE(MakeFolder(pictures));
    const Pixels a = WritePng(JoinPath("pictures", "a.png"), 70);
    WritePng(JoinPath("pictures", "b.png"), 71);
    ToolRun run = RunTool({Tool(), "--beside", pictures});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    const std::set<std::string> once = {"a.png", "a-sharp.png", "b.png", "b-sharp.png"};
    EXPECT_EQ(Listing(pictures), once);
    ExpectSharpened(JoinPath(pictures, "a-sharp.png"), a);
    const std::vector<uint8_t> first = ReadBytes(JoinPath(pictures, "a-sharp.png"));

    run = RunTool({Tool(), "--beside", pictures});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_EQ(Listing(pictures), once);
    EXPECT_EQ(ReadBytes(JoinPath(pictures, "a-sharp.png")), first);
    for (const char* name : {"a.png", "b.png"}) {
        EXPECT_TRUE(Contains(run.out, JoinPath(pictures, name) + ": skipped (exists; --overwrite replaces it)\n"))
            << run.out;
    }
    EXPECT_TRUE(Contains(Summary(run.out), "done: 2 files, 0 written, 2 skipped, 0 failed\n")) << run.out;

    // Earlier outputs, (N) names among them, of originals of any format.
    const std::string mixed = Path("mixed");
    ASSERT_TRUE(MakeFolder(mixed));
    const Pixels c = WritePng(JoinPath("mixed", "c.png"), 72);
    const Pixels lone = WritePng(JoinPath("mixed", "lone-sharp.png"), 73);  // no "lone" beside it
    for (const char* earlier : {"c-sharp (2).png", "c-sharp (13).jpg", "c-sharp.bmp"}) {
        ASSERT_TRUE(WriteBytes(JoinPath(mixed, earlier), ReadBytes(JoinPath(mixed, "c.png"))));
    }
    run = Batch(out, {mixed});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_EQ(Listing(out), (std::set<std::string>{"c.png", "lone-sharp.png"}));
    ExpectSharpened(Out("c.png"), c);
    ExpectSharpened(Out("lone-sharp.png"), lone);
    run = RunTool({Tool(), "--beside", mixed});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_EQ(Listing(mixed), (std::set<std::string>{"c.png", "c-sharp.png", "c-sharp (2).png", "c-sharp (13).jpg",
                                                     "c-sharp.bmp", "lone-sharp.png", "lone-sharp-sharp.png"}));
    ExpectSharpened(JoinPath(mixed, "c-sharp.png"), c);
    EXPECT_TRUE(Contains(Summary(run.out), "done: 2 files, 2 written, 0 skipped, 0 failed\n")) << run.out;

    // Named, an output is an input, and an original gets the next free name.
    run = RunTool({Tool(), "--beside", JoinPath(mixed, "c.png"), JoinPath(mixed, "c-sharp (2).png")});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_TRUE(PathExists(JoinPath(mixed, "c-sharp (3).png")));
    EXPECT_TRUE(PathExists(JoinPath(mixed, "c-sharp (2)-sharp.png")));

    // A folder without pictures stands for nothing: one line, and no -o
    // folder made for it.
    const std::string only = Path("only");
    ASSERT_TRUE(MakeFolder(only));
    ASSERT_TRUE(WriteBytes(JoinPath(only, "notes.txt"), {'h', 'i'}));
    const std::string none = Path("none");
    run = Batch(none, {only});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_TRUE(Contains(run.err, only + ": no PNG, JPEG, BMP, TIFF or WebP file in this folder\n")) << run.err;
    EXPECT_TRUE(Contains(Summary(run.out), "done: 0 files, 0 written, 0 skipped, 0 failed\n")) << run.out;
    EXPECT_FALSE(PathExists(none));
}

// Eight batches started at once, each making the same new -o folder: the
// one that loses the race to make it takes the folder the winner made.
// Twenty rounds; every batch writes its file every time.
TEST_F(BatchTool, BatchesMakingOneFolderAtOnceAllWriteTheirFiles) {
    constexpr int kBatches = 8;
    for (int i = 0; i < kBatches; ++i) WritePng("r" + std::to_string(i) + ".png", 80 + static_cast<uint32_t>(i), 9, 7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string dir = Path("race" + std::to_string(round));
        struct Start {
            std::string dir, input;
            ToolRun run;
        } starts[kBatches];
        Thread threads[kBatches];
        for (int i = 0; i < kBatches; ++i) {
            starts[i].dir = dir;
            starts[i].input = Path("r" + std::to_string(i) + ".png");
            ASSERT_TRUE(StartThread(threads[i], [](void* context) {
                Start& start = *static_cast<Start*>(context);
                start.run = Batch(start.dir, {start.input}, {"-q"});
            }, &starts[i]));
        }
        for (Thread& thread : threads) JoinThread(thread);
        for (const Start& start : starts) EXPECT_EQ(start.run.exitCode, kExitOk) << start.run.err;
        EXPECT_EQ(Listing(dir).size(), static_cast<size_t>(kBatches));
    }
}

// A batch stopped part-way takes its children with it: natively SIGTERM and
// SIGINT are passed on to them, and a SIGKILL reaches them as the kernel's
// SIGTERM at their parent's death; on Windows (TerminateProcess) the job
// object they run in is closed. No child runs a second later, no output
// appears after that, and natively no temporary file is left.
TEST_F(BatchTool, AStoppedBatchTakesItsChildrenWithIt) {
    // Files that each take a child seconds, so that a child left running
    // would be seen running, and would write its output later.
    WritePng("big.png", 90, 6000, 4000);
    std::vector<std::string> inputs;
    for (uint32_t i = 0; i < 4; ++i) {
        inputs.push_back(Path("big" + std::to_string(i) + ".png"));
        ASSERT_TRUE(WriteBytes(inputs.back(), ReadBytes(Path("big.png"))));
    }
#if defined(_WIN32)
    const std::vector<std::pair<Stop, const char*>> stops = {{Stop::Term, "term"}};
#else
    const std::vector<std::pair<Stop, const char*>> stops = {
        {Stop::Term, "term"}, {Stop::Int, "int"}, {Stop::Kill, "kill"}};
#endif
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.second);
        const std::string dir = Path(stop.second);
        std::vector<std::string> args = {Tool(), "-j", "2", "-o", dir};  // two children of one thread
        args.insert(args.end(), inputs.begin(), inputs.end());
        std::vector<int64_t> children;
        ASSERT_TRUE(StopBatchMidRun(args, stop.first, 2, children));
        ASSERT_FALSE(children.empty());
        bool anyRuns = true;
        for (int waited = 0; waited < 100 && anyRuns; ++waited) {
            anyRuns = false;
            for (int64_t child : children) anyRuns = anyRuns || ProcessRuns(child);
            if (anyRuns) PauseMs(10);
        }
        EXPECT_FALSE(anyRuns) << "a child runs a second after its batch was stopped";
        const std::set<std::string> written = Listing(dir);
        PauseMs(4000);
        EXPECT_EQ(Listing(dir), written) << "an output appeared after the batch was stopped";
        EXPECT_LT(written.size(), inputs.size());
#if !defined(_WIN32)
        for (const std::string& name : written) EXPECT_NE(name[0], '.') << name << ": a temporary file left";
#endif
    }
}

// A read-only OUTPUT (chmod 444, which root could write; the Windows
// read-only attribute) is never replaced by the classic form: exit 7 before
// anything is decoded, the file and its mark as they were.
TEST_F(BatchTool, ReadOnlyOutputIsKept) {
    WritePng("in.png", 70);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteBytes(Path("out.png"), old));
    ASSERT_TRUE(MakeReadOnly(Path("out.png")));
    ToolRun run = RunTool({Tool(), Path("in.png"), Path("out.png")});
    EXPECT_EQ(run.exitCode, kExitOutput);
    EXPECT_TRUE(Contains(run.err, kToolName + ": " + Path("out.png") + ": is read-only; not replaced\n")) << run.err;
    EXPECT_EQ(ReadBytes(Path("out.png")), old);
    EXPECT_TRUE(StillReadOnly(Path("out.png")));
    // An input that is no image changes nothing: the output is looked at first.
    ASSERT_TRUE(WriteBytes(Path("junk.png"), {'j', 'u', 'n', 'k'}));
    run = RunTool({Tool(), Path("junk.png"), Path("out.png")});
    EXPECT_EQ(run.exitCode, kExitOutput) << run.err;
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"in.png", "junk.png", "out", "out.png"}));
}

// The fields of a --json line, read by a small parser of the objects the
// tools write (flat: strings, whole numbers, a decimal, null).
std::map<std::string, std::string> JsonFields(const std::string& line) {
    std::map<std::string, std::string> fields;
    size_t at = 0;
    const auto readString = [&](std::string& text) {
        if (at >= line.size() || line[at] != '"') return false;
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] == '\\' && ++at < line.size()) {
                const char c = line[at];
                text += c == 'n' ? '\n' : c == 't' ? '\t' : c;  // enough for the names here
            } else {
                text += line[at];
            }
        }
        return at++ < line.size();
    };
    if (line.empty() || line[at++] != '{') return {};
    while (at < line.size() && line[at] != '}') {
        std::string key, value;
        if (!readString(key) || at >= line.size() || line[at++] != ':') return {};
        if (line[at] == '"') {
            if (!readString(value)) return {};
        } else {
            while (at < line.size() && line[at] != ',' && line[at] != '}') value += line[at++];
        }
        fields[key] = value;
        if (at < line.size() && line[at] == ',') ++at;
    }
    return at + 1 == line.size() ? fields : std::map<std::string, std::string>{};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// --json: one object per file on standard output and nothing else, in the
// batch and the classic form, matching the files written, skipped and failed.
TEST_F(BatchTool, JsonLinesMatchTheFiles) {
    WritePng("a.png", 80, 23, 17);
    WritePng("b.png", 81, 31, 9);
    ASSERT_TRUE(WriteBytes(Path("bad.png"), {'b', 'a', 'd'}));
    ASSERT_TRUE(WriteBytes(Out("b.png"), {'o', 'l', 'd'}));
    const ToolRun run = Batch(out, {Path("a.png"), Path("b.png"), Path("bad.png")}, {"--json"});
    EXPECT_EQ(run.exitCode, kExitSomeFailed) << run.err;
    const std::vector<std::string> lines = Lines(run.out);  // filterhost's title line too is left out
    ASSERT_EQ(lines.size(), 3u) << run.out;
    std::map<std::string, std::map<std::string, std::string>> byInput;
    for (const std::string& line : lines) {
        const auto fields = JsonFields(line);
        ASSERT_FALSE(fields.empty()) << line;
        EXPECT_EQ(fields.size(), 7u) << line;
        byInput[fields.at("input")] = fields;
    }
    const auto& a = byInput[Path("a.png")];
    EXPECT_EQ(a.at("output"), Out("a.png"));
    EXPECT_EQ(a.at("status"), "written");
    EXPECT_EQ(a.at("reason"), "null");
    EXPECT_EQ(a.at("width"), "23");
    EXPECT_EQ(a.at("height"), "17");
    EXPECT_GT(std::stod(a.at("seconds")), 0.0);
    const auto& b = byInput[Path("b.png")];
    EXPECT_EQ(b.at("status"), "skipped");
    EXPECT_EQ(b.at("reason"), "exists; --overwrite replaces it");
    EXPECT_EQ(b.at("width"), "null");
    const auto& bad = byInput[Path("bad.png")];
    EXPECT_EQ(bad.at("status"), "failed");
    EXPECT_NE(bad.at("reason").find("PNG"), std::string::npos) << bad.at("reason");
    EXPECT_TRUE(Contains(run.err, Path("bad.png"))) << run.err;  // still said on stderr

    // The classic form: one object.
    const ToolRun one = RunTool({Tool(), "--json", Path("b.png"), Path("one.png")});
    ASSERT_EQ(one.exitCode, kExitOk) << one.err;
    const std::vector<std::string> oneLines = Lines(one.out);
    ASSERT_EQ(oneLines.size(), 1u) << one.out;
    const auto fields = JsonFields(oneLines[0]);
    EXPECT_EQ(fields.at("input"), Path("b.png"));
    EXPECT_EQ(fields.at("output"), Path("one.png"));
    EXPECT_EQ(fields.at("status"), "written");
    EXPECT_EQ(fields.at("width"), "31");
    EXPECT_EQ(fields.at("height"), "9");
}

#if !defined(_WIN32)
// What a script gets: Python's own JSON reader takes every line, a file
// name with quotes, a tab and Japanese included.
TEST_F(BatchTool, JsonLinesParseAsJson) {
    const std::string odd = "\xE5\x86\x99\xE7\x9C\x9F \"q\"\t.png";  // 写真 "q"<tab>.png
    WritePng(odd, 82);
    ASSERT_TRUE(WriteBytes(Path("bad.png"), {'b', 'a', 'd'}));
    const ToolRun run = Batch(out, {Path(odd), Path("bad.png")}, {"--json"});
    EXPECT_EQ(run.exitCode, kExitSomeFailed) << run.err;
    ASSERT_TRUE(WriteBytes(Path("lines.json"), Bytes(run.out.begin(), run.out.end())));
    const std::string script =
        "import json, sys\n"
        "rows = {}\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    row = json.loads(line)\n"
        "    assert sorted(row) == ['height', 'input', 'output', 'reason', 'seconds', 'status', 'width'], row\n"
        "    rows[row['input']] = row\n"
        "good = rows[sys.argv[2]]\n"
        "assert good['status'] == 'written' and good['reason'] is None, good\n"
        "assert (good['width'], good['height']) == (23, 17), good\n"
        "assert good['output'] == sys.argv[3], good\n"
        "assert rows[sys.argv[4]]['status'] == 'failed', rows\n"
        "assert len(rows) == 2\n"
        "print('ok')\n";
    const ToolRun check = RunTool({"/usr/bin/python3", "-c", script, Path("lines.json"), Path(odd), Out(odd),
                                   Path("bad.png")});
    EXPECT_EQ(check.exitCode, 0) << check.err << run.out;
    EXPECT_EQ(check.out, "ok\n");
}

// The README's recipe for many machines, run on this one: GNU parallel
// over 50 files, one lmfocus each, gives the bytes of the built-in batch,
// and its --json lines are one per file.
TEST_F(BatchTool, GnuParallelGivesTheBatchsBytes) {
    const ToolRun where = RunTool({"/bin/sh", "-c", "command -v parallel"});
    if (where.exitCode != 0) GTEST_SKIP() << "GNU parallel is not installed (Debian package 'parallel')";
    std::vector<std::string> inputs;
    for (uint32_t i = 0; i < 50; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        WritePng(name, 100 + i, 9 + static_cast<int32_t>(i % 7), 5 + static_cast<int32_t>(i % 5));
        inputs.push_back(Path(name));
    }
    const ToolRun batch = Batch(out, inputs);
    ASSERT_EQ(batch.exitCode, kExitOk) << batch.err;
    const std::string byParallel = Path("parallel");
    ASSERT_TRUE(MakeFolder(byParallel));
    std::vector<std::string> args = {"/bin/sh", "-c",
                                     "parallel=\"$1\"; tool=\"$2\"; dir=\"$3\"; shift 3; "
                                     "\"$parallel\" --will-cite \"$tool\" --json {} \"$dir\"/{/} ::: \"$@\"",
                                     "sh", where.out.substr(0, where.out.find('\n')), Tool(), byParallel};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), inputs.size()) << run.out;
    for (const std::string& line : Lines(run.out)) {
        EXPECT_EQ(JsonFields(line).at("status"), "written") << line;
    }
    EXPECT_EQ(Listing(byParallel), Listing(out));
    for (const std::string& name : Listing(out)) {
        EXPECT_TRUE(ReadBytes(JoinPath(byParallel, name)) == ReadBytes(Out(name))) << name;
    }
}
#endif

TEST_F(BatchTool, ProgressLineOnATerminal) {
    std::vector<std::string> inputs;
    for (uint32_t i = 0; i < 3; ++i) {
        WritePng("t" + std::to_string(i) + ".png", 30 + i);
        inputs.push_back(Path("t" + std::to_string(i) + ".png"));
    }
    inputs.push_back(Path("missing.png"));
    std::vector<std::string> args = {Tool(), "-j", "2", "-o", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    ToolRun run;
    if (!RunToolOnTerminal(args, run)) GTEST_SKIP() << "no terminal for a test here";
    EXPECT_EQ(run.exitCode, kExitSomeFailed) << run.err;
    // Drawn in place: states after carriage returns, the last one complete.
    EXPECT_TRUE(Contains(run.err, "\r[--------------------] 0/4 files, 0 failed")) << run.err;
    EXPECT_TRUE(Contains(run.err, "\r[####################] 4/4 files, 1 failed")) << run.err;
    EXPECT_TRUE(Contains(run.err, "1 of 4 files failed\n")) << run.err;
    EXPECT_EQ(Summary(run.out), "done: 4 files, 3 written, 0 skipped, 1 failed\n");
    // The children draw no bars of their own.
    EXPECT_FALSE(Contains(run.err, "%")) << run.err;

    ASSERT_TRUE(RunToolOnTerminal({Tool(), "--quiet", "--overwrite", "-o", out, inputs[0]}, run));
    EXPECT_EQ(run.exitCode, kExitOk);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Summary(run.out), "");
}

#if defined(_WIN32)
// filterhost.exe hands its --module on to its children; a module that does
// not load stops the batch before any child runs.
TEST_F(BatchTool, ChildrenRunTheModuleGiven) {
    WritePng("a.png", 40);
    WritePng("b.png", 41);
    const std::string failing = JoinPath(ProgramFolder(), "lm_test_failing.dll");
    ToolRun run = Batch(out, {Path("a.png"), Path("b.png")}, {"--module", failing});
    EXPECT_EQ(run.exitCode, kExitFilterFailed) << run.err;  // both failed alike
    for (const char* name : {"a.png", "b.png"}) {
        EXPECT_TRUE(Contains(run.err, "filterhost: " + Path(name) + ": the filter failed (FilterProc returned 0)"))
            << run.err;
    }
    EXPECT_TRUE(Listing(out).empty());

    run = Batch(out, {Path("a.png")}, {"--module", Path("none.dll")});
    EXPECT_EQ(run.exitCode, kExitModuleLoad);
    EXPECT_TRUE(Contains(run.err, "cannot load filter module")) << run.err;
    EXPECT_FALSE(Contains(run.out, "done:")) << run.out;
    EXPECT_TRUE(Listing(out).empty());
}

// The command prompt passes a pattern as typed; filterhost.exe expands it
// into the matching files, and a pattern that matches nothing is a missing file.
TEST_F(BatchTool, WildcardsAreExpanded) {
    const Pixels a = WritePng("a.png", 42);
    const Pixels b = WritePng("b.png", 43);
    ToolRun run = Batch(out, {Path("*.png")});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    ExpectSharpened(Out("a.png"), a);
    ExpectSharpened(Out("b.png"), b);

    run = Batch(out, {Path("*.bmp")});
    EXPECT_EQ(run.exitCode, kExitInputMissing) << run.err;
    EXPECT_TRUE(Contains(run.err, Path("*.bmp") + ": no file matches this name")) << run.err;
}
#endif

}  // namespace
