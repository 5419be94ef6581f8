// The image tool as a user runs it: lmfocus natively, filterhost.exe with
// the real LM_FOCUS.dll on Windows (under Wine). Real files in, the pixels
// of an independent whole-image sharpen out; each failure with its message
// and exit code; the progress bar's last state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageio/exit_codes.h"
#include "tests/support/reference_sharpen.h"
#include "tests/host/test_images.h"
#include "tests/host/tool_runner.h"

namespace {

std::string Tool() { return JoinPath(ProgramFolder(), LM_TOOL_NAME); }

std::vector<uint8_t> Rgb(const Image& image) {
    return std::vector<uint8_t>(image.pixels.get(),
                                image.pixels.get() + 3 * static_cast<size_t>(image.width) * image.height);
}

// Runs the tool on `input` and checks that `output` holds the reference
// sharpen of `source` (and its alpha, if any).
void ExpectSharpened(const std::string& input, const std::string& output, const Image& source) {
    const ToolRun run = RunTool({Tool(), input, output});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const Image result = DecodedFile(output);
    ASSERT_EQ(result.width, source.width);
    ASSERT_EQ(result.height, source.height);
    EXPECT_EQ(Rgb(result), ReferenceSharpen(source.pixels.get(), source.width, source.height));
    EXPECT_EQ(result.hasAlpha, source.hasAlpha);
    EXPECT_EQ(result.alpha, source.alpha);
}

TEST(ImageTool, PngInSharpenedPngOut) {
    const struct { int w, h; } sizes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {37, 23}, {4, 301}};
    const std::string folder = NewTempFolder();
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        Image source = TestPicture(size.w, size.h, false, 7u * size.w + size.h);
        const std::string input = JoinPath(folder, "in.png");
        ASSERT_TRUE(WriteBytes(input, Encoded(source, OutputFormat::Png)));
        ExpectSharpened(input, JoinPath(folder, "out.png"), source);
    }
}

TEST(ImageTool, AlphaIsKeptAsItWas) {
    const std::string folder = NewTempFolder();
    Image source = TestPicture(19, 11, true, 3);
    const std::string input = JoinPath(folder, "alpha.png");
    ASSERT_TRUE(WriteBytes(input, Encoded(source, OutputFormat::Png)));
    ExpectSharpened(input, JoinPath(folder, "alpha-out.png"), source);
    ExpectSharpened(input, JoinPath(folder, "alpha-out.bmp"), source);
}

TEST(ImageTool, BmpInAndOutByExtension) {
    const std::string folder = NewTempFolder();
    Image source = TestPicture(13, 9, false, 5);  // odd width: BMP rows are padded
    const std::string input = JoinPath(folder, "in.bmp");
    ASSERT_TRUE(WriteBytes(input, Encoded(source, OutputFormat::Bmp)));
    ExpectSharpened(input, JoinPath(folder, "OUT.BMP"), source);
    std::vector<uint8_t> written;
    ASSERT_TRUE(ReadBytes(JoinPath(folder, "OUT.BMP"), written));
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 2), "BM");
    ExpectSharpened(input, JoinPath(folder, "out.png"), source);
}

TEST(ImageTool, FileNamesOutsideAscii) {
    const std::string folder = JoinPath(NewTempFolder(), "\xE7\x94\xBB\xE5\x83\x8F");  // 画像
    ASSERT_TRUE(MakeFolder(folder));
    Image source = TestPicture(6, 5, false, 4);
    const std::string input = JoinPath(folder, "\xE5\x85\xA5\xE5\x8A\x9B sample.png");  // 入力
    ASSERT_TRUE(WriteBytes(input, Encoded(source, OutputFormat::Png)));
    ExpectSharpened(input, JoinPath(folder, "\xE5\x87\xBA\xE5\x8A\x9B.png"), source);  // 出力
}

TEST(ImageTool, JpegAndGreyInputsAreSharpenedAsDecoded) {
    const std::string folder = NewTempFolder();
    Image picture = TestPicture(24, 17, false, 9);
    const std::vector<std::vector<uint8_t>> files = {Jpeg(picture), GreyPng(15, 10, 11)};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "jpeg" : "grey png");
        const std::string input = JoinPath(folder, i == 0 ? "in.jpg" : "grey.png");
        ASSERT_TRUE(WriteBytes(input, files[i]));
        Image decoded;
        ASSERT_EQ(DecodeImage(files[i], decoded).status, ReadStatus::Ok);
        ExpectSharpened(input, JoinPath(folder, "out.png"), decoded);
    }
}

TEST(ImageTool, FailuresHaveTheirMessageAndExitCode) {
    const std::string folder = NewTempFolder();
    Image picture = TestPicture(8, 8, false, 1);
    const std::vector<uint8_t> png = Encoded(picture, OutputFormat::Png);
    const std::string good = JoinPath(folder, "good.png");
    const std::string text = JoinPath(folder, "text.png");
    const std::string cut = JoinPath(folder, "cut.png");
    const std::string empty = JoinPath(folder, "empty.bmp");
    ASSERT_TRUE(WriteBytes(good, png));
    ASSERT_TRUE(WriteBytes(text, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}));
    ASSERT_TRUE(WriteBytes(cut, std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)));
    ASSERT_TRUE(WriteBytes(empty, {}));
    const std::string out = JoinPath(folder, "out.png");

    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"no arguments", {}, kExitUsage, "usage:"},
        {"one argument", {good}, kExitUsage, "usage:"},
        {"missing input", {JoinPath(folder, "none.png"), out}, kExitInputMissing, "cannot open"},
        {"folder as input", {folder, out}, kExitInputMissing, "it is a folder"},
        {"text, not an image", {text, out}, kExitInputFormat, "not a PNG, BMP or JPEG image"},
        {"truncated PNG", {cut, out}, kExitInputFormat, "cannot decode the image"},
        {"empty file", {empty, out}, kExitInputFormat, "the file is empty"},
        {"output format", {good, JoinPath(folder, "out.jpg")}, kExitOutput, "name a .png or .bmp file"},
        {"output folder missing", {good, JoinPath(JoinPath(folder, "none"), "out.png")}, kExitOutput,
         "cannot create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {Tool()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(FileExists(out));
    }
}

TEST(ImageTool, ProgressBarClimbsAndEndsFull) {
    const std::string folder = NewTempFolder();
    Image source = TestPicture(3, 200, false, 2);
    const std::string input = JoinPath(folder, "tall.png");
    ASSERT_TRUE(WriteBytes(input, Encoded(source, OutputFormat::Png)));
    const ToolRun run = RunTool({Tool(), input, JoinPath(folder, "out.png")});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;

    // Each state is drawn after a carriage return; the last one ends the line.
    std::vector<std::string> states;
    for (size_t at = run.out.find('\r'); at != std::string::npos; at = run.out.find('\r', at + 1)) {
        states.push_back(run.out.substr(at + 1, 27));
    }
    ASSERT_EQ(states.size(), 41u) << run.out;  // 0, 2, 5, ... 97 and the close
    EXPECT_EQ(states.front(), "[--------------------]   0%");
    EXPECT_EQ(states[20], "[##########----------]  50%");
    EXPECT_EQ(states.back(), "[####################] 100%");
    const size_t last = run.out.rfind('\r');
    EXPECT_EQ(run.out.substr(last + 1, 28), "[####################] 100%\n");
}

}  // namespace
