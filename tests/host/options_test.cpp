// The shared command line: every option's values, its bad values (each with
// a reason that names it), the file names, and what only filterhost takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/options.h"
#include "tool/progress_bar.h"

namespace {

TEST(ToolOptions, DefaultsAndEveryOption) {
    ToolOptions o;
    std::string error;
    // The same o and error serve all four parses in this test, so a value left over from one call
    // would show up in the checks after the next.
    ASSERT_TRUE(ParseToolOptions({"in.png", "out.jpg"}, ToolKind::Native, o, error)) << error;
    EXPECT_EQ(o.input, "in.png");
    EXPECT_EQ(o.output, "out.jpg");
    EXPECT_EQ(o.encode.jpegQuality, 92);
    EXPECT_EQ(o.encode.subsampling, Subsampling::Auto);
    EXPECT_FALSE(o.encode.jpegProgressive);
    // -1 lies outside the 0 to 9 that --compression accepts, so it cannot be mistaken for a level
    // given by the user.
    EXPECT_EQ(o.encode.pngCompression, -1);
    EXPECT_EQ(o.maxPixels, 2147483647u);
    EXPECT_FALSE(o.quiet);
    EXPECT_FALSE(o.help);

    // File names may stand between options: the first bare word is the input and the second the
    // output. The pixel limit here is 2^64 - 1, the largest value a uint64_t holds.
    ASSERT_TRUE(ParseToolOptions({"--quality", "1", "--subsampling", "420", "a.bmp", "--progressive",
                                  "--compression", "9", "--max-pixels", "18446744073709551615",
                                  "--quiet", "b.png"},
                                 ToolKind::Native, o, error))
        << error;
    EXPECT_EQ(o.input, "a.bmp");
    EXPECT_EQ(o.output, "b.png");
    EXPECT_EQ(o.encode.jpegQuality, 1);
    EXPECT_EQ(o.encode.subsampling, Subsampling::S420);
    EXPECT_TRUE(o.encode.jpegProgressive);
    EXPECT_EQ(o.encode.pngCompression, 9);
    EXPECT_EQ(o.maxPixels, UINT64_MAX);
    EXPECT_TRUE(o.quiet);

    // The opposite ends of the quality and compression ranges from the parse above.
    ASSERT_TRUE(ParseToolOptions({"--quality", "100", "--subsampling", "444", "--compression", "0",
                                  "--", "-in.png", "--quiet"},
                                 ToolKind::Native, o, error));
    EXPECT_EQ(o.encode.jpegQuality, 100);
    EXPECT_EQ(o.encode.subsampling, Subsampling::S444);
    EXPECT_EQ(o.encode.pngCompression, 0);
    EXPECT_EQ(o.input, "-in.png");  // after "--", names only
    EXPECT_EQ(o.output, "--quiet");
    // The parse before set quiet to true, so this holds only if parsing starts again from the
    // defaults and takes the last word as a name.
    EXPECT_FALSE(o.quiet);

    // Help wins over an earlier unknown option and over the absent file names, so the parser
    // cannot simply fail at the first bad word.
    ASSERT_TRUE(ParseToolOptions({"--bogus", "--help"}, ToolKind::Native, o, error));
    EXPECT_TRUE(o.help);
}

TEST(ToolOptions, BadCommandLinesSayWhy) {
    // Each reason is a fragment that the message must contain, not the whole message. The numbers
    // sit just outside the ranges: 0 and 101 for quality, 10 for compression, and 2^64 for pixels,
    // one more than a uint64_t can hold.
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{}, "name an INPUT and an OUTPUT file"},
        {{"in.png"}, "name an INPUT and an OUTPUT file"},
        {{"a.png", "b.png", "c.png"}, "too many file names: 'c.png'"},
        {{"--quality", "0", "a", "b"}, "--quality takes a whole number from 1 to 100, not '0'"},
        {{"--quality", "101", "a", "b"}, "not '101'"},
        {{"--quality", "9x", "a", "b"}, "not '9x'"},
        {{"--quality", "-5", "a", "b"}, "not '-5'"},
        {{"--quality", "", "a", "b"}, "not ''"},
        {{"--quality", "99999999999999999999999", "a", "b"}, "--quality takes"},
        {{"a", "b", "--quality"}, "--quality needs a value"},
        {{"--subsampling", "422", "a", "b"}, "--subsampling takes 444 or 420, not '422'"},
        {{"--compression", "10", "a", "b"}, "--compression takes a whole number from 0 to 9, not '10'"},
        {{"--max-pixels", "0", "a", "b"}, "--max-pixels takes a whole number of at least 1, not '0'"},
        {{"--max-pixels", "18446744073709551616", "a", "b"}, "--max-pixels takes"},
        {{"--fast", "a", "b"}, "unknown option '--fast'"},
        {{"--module", "x.dll", "a", "b"}, "unknown option '--module'"},
        {{"--options", "dir"}, "unknown option '--options'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ToolOptions o;
        std::string error;
        // Parsed as Native, where --module and --options count as unknown; the ModuleHost test
        // below accepts both.
        EXPECT_FALSE(ParseToolOptions(c.args, ToolKind::Native, o, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ToolOptions, ModuleHostTakesModuleAndOptions) {
    ToolOptions o;
    std::string error;
    ASSERT_TRUE(ParseToolOptions({"--module", "m.dll", "a.png", "b.png"}, ToolKind::ModuleHost, o, error));
    EXPECT_EQ(o.module, "m.dll");
    EXPECT_FALSE(o.showOptions);
    // With --options the file names are not required, while --module may still be given.
    ASSERT_TRUE(ParseToolOptions({"--options", "C:\\dir", "--module", "m.dll"}, ToolKind::ModuleHost, o, error));
    EXPECT_TRUE(o.showOptions);
    EXPECT_EQ(o.optionsDir, "C:\\dir");
    // One file name is enough for a refusal, and the message is compared in full.
    EXPECT_FALSE(ParseToolOptions({"--options", "dir", "a.png"}, ToolKind::ModuleHost, o, error));
    EXPECT_EQ(error, "--options takes no INPUT or OUTPUT");
    EXPECT_FALSE(ParseToolOptions({"a.png", "b.png", "--module"}, ToolKind::ModuleHost, o, error));
    EXPECT_EQ(error, "--module needs a value");

    const std::string usage = ToolUsage("filterhost", ToolKind::ModuleHost);
    // rfind with position 0 can match only at the start, so this checks that the usage text begins
    // with the line.
    EXPECT_EQ(usage.rfind("usage: filterhost [--module DLL] [options] INPUT OUTPUT\n", 0), 0u);
    EXPECT_NE(usage.find("--options DIR"), std::string::npos);
    EXPECT_EQ(ToolUsage("lmfocus", ToolKind::Native).find("--module"), std::string::npos);
}

// The bar remembers what it last drew, so each expected string depends on the calls before it and
// their order matters.
TEST(ProgressBar, DrawsChangesOnlyAndEndsOnTheClosingMessage) {
    ProgressBar bar;
    // A fresh bar draws 0% too: its starting state must differ from having drawn 0.
    EXPECT_EQ(ProgressUpdate(bar, 3, 0), "\r[--------------------]   0%");
    EXPECT_EQ(ProgressUpdate(bar, 3, 0), "");                 // no change
    EXPECT_EQ(ProgressUpdate(bar, 7, 50), "");                // not a progress code
    EXPECT_EQ(ProgressUpdate(bar, 3, 999), "\r[####################] 100%");  // clamped
    // Progress may go backwards; a lower value counts as a change and is drawn.
    EXPECT_EQ(ProgressUpdate(bar, 3, -5), "\r[--------------------]   0%");
    // Twenty cells stand for 5% each, rounded down: 71 * 20 / 100 gives 14 marks. The number is
    // padded to three places, so each redraw after \r covers the previous one entirely.
    EXPECT_EQ(ProgressUpdate(bar, 3, 71), "\r[##############------]  71%");
    // Code 0 closes the bar: it draws 100% whatever value is passed, here 0, and ends the line.
    EXPECT_EQ(ProgressUpdate(bar, 0, 0), "\r[####################] 100%\n");
    EXPECT_EQ(ProgressUpdate(bar, 0, 0), "");                 // closed once
    // Once closed, the bar stays silent even for a valid progress code with a new value.
    EXPECT_EQ(ProgressUpdate(bar, 3, 10), "");
}

}  // namespace
