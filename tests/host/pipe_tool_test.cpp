// The tool on standard input and output, as a user pipes it: INPUT "-"
// from a redirected file, from a pipe, /dev/stdin and a process
// substitution's /dev/fd/N; OUTPUT "-" into a pipe; every combination gives
// the bytes of the file form. Then what is refused (a terminal as OUTPUT,
// a pipe beyond --max-input-bytes), what a failure part-way says, the
// option spellings, --version, and the quiet rule: a run that succeeds
// prints nothing.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/host/test_files.h"
#include "tests/host/tool_runner.h"
#include "tests/support/files.h"
#include "job/exit_codes.h"

namespace {

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// "lmfocus", or "filterhost" for filterhost.exe: how the tool names itself.
std::string ToolName() {
    std::string name = LM_TOOL_NAME;
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool ToolIsWindows() { return ToolName() == "filterhost"; }

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class Pipes : public ::testing::Test {
protected:
    const TempFolder scratch;
    const std::string folder = scratch.Path();
    std::string Path(const std::string& name) const { return JoinPath(folder, name); }
    std::string File(const std::string& name, const Bytes& bytes) const {
        EXPECT_TRUE(WriteBytes(Path(name), bytes));
        return Path(name);
    }
    void ExpectEveryFormGivesTheBytesOfTheFileForm(const char* name, const Bytes& bytes) const;
};

// Every form of INPUT and OUTPUT for one input file, into every format.
void Pipes::ExpectEveryFormGivesTheBytesOfTheFileForm(const char* name, const Bytes& bytes) const {
    const struct {
        const char* format;  // --format for OUTPUT "-"
        const char* extension;
    } outputs[] = {{"png", "png"}, {"jpg", "jpg"}, {"bmp", "bmp"}};
    const struct {
        const char* what;
        bool fed;
        Feed feed;
        bool inputFromStream;  // "-" or the fed path as INPUT
        bool toStandardOutput;
    } forms[] = {
        {"file to standard output", false, Feed::File, false, true},
        {"redirected file to a file", true, Feed::File, true, false},
        {"redirected file to standard output", true, Feed::File, true, true},
        {"pipe to a file", true, Feed::Pipe, true, false},
        {"pipe to standard output", true, Feed::Pipe, true, true},
        {"/dev/stdin on a pipe to a file", true, Feed::DevStdin, true, false},
        {"process substitution to a file", true, Feed::FdPath, true, false},
        {"process substitution to standard output", true, Feed::FdPath, true, true},
    };
    const std::string input = File(name, bytes);
    for (const auto& out : outputs) {
        const std::string reference = Path(std::string("reference.") + out.extension);
        const ToolRun made = RunTool({Tool(), "-j", "2", input, reference});
        ASSERT_EQ(made.exitCode, kExitOk) << made.err;
        const Bytes expected = ReadBytes(reference);
        ASSERT_FALSE(expected.empty());
        for (const auto& form : forms) {
            SCOPED_TRACE(std::string(name) + " -> " + out.extension + ": " + form.what);
            const std::string target = Path(std::string("piped.") + out.extension);
            std::vector<std::string> args = {Tool(), "-j", "2"};
            if (form.toStandardOutput) args.insert(args.end(), {"--format", out.format});
            const bool named = form.feed == Feed::DevStdin || form.feed == Feed::FdPath;
            args.push_back(!form.inputFromStream ? input : named ? kFedPath : "-");
            args.push_back(form.toStandardOutput ? "-" : target);
            ToolRun run;
            if (!form.fed) {
                run = RunTool(args);
            } else if (!RunToolFed(args, input, form.feed, run)) {
                continue;  // no such thing on this system (Windows: /dev/stdin, /dev/fd)
            }
            ASSERT_EQ(run.exitCode, kExitOk) << run.err;
            // Nothing said on success, whichever way the image went.
            EXPECT_EQ(run.err, "");
            if (form.toStandardOutput) {
                EXPECT_TRUE(run.out == AsText(expected)) << run.out.size() << " bytes, not " << expected.size();
            } else {
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(ReadBytes(target), expected);
            }
        }
    }
    // No temporary file is left anywhere in the folder.
    for (const std::string& file : Listing(folder)) EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;
}

TEST_F(Pipes, EveryFormOfAPngGivesTheBytesOfTheFileForm) {
    ExpectEveryFormGivesTheBytesOfTheFileForm("in.png", MakePng({PNG_COLOR_TYPE_RGB, 8}, 300, 200, 3));
}

TEST_F(Pipes, EveryFormOfAProgressiveJpegGivesTheBytesOfTheFileForm) {
    // Progressive: held whole.
    ExpectEveryFormGivesTheBytesOfTheFileForm("in.jpg", MakeJpeg(TestPixels(64, 48, 3, 4), {80, 2, 2, true}));
}

TEST_F(Pipes, EveryFormOfABmpGivesTheBytesOfTheFileForm) {
    Pixels bmpPixels;
    ExpectEveryFormGivesTheBytesOfTheFileForm("in.bmp", MakeBmp(BmpKind::Rgb24, 33, 21, 5, bmpPixels));
}

TEST_F(Pipes, StandardOutputNeedsAFormatAndIsNeverATerminal) {
    const std::string input = File("in.png", MakePng({PNG_COLOR_TYPE_RGB, 8}, 8, 8, 1));
    const ToolRun noFormat = RunTool({Tool(), input, "-"});
    EXPECT_EQ(noFormat.exitCode, kExitUsage);
    EXPECT_EQ(noFormat.err, ToolName() + ": OUTPUT '-' (standard output) needs --format png, jpeg, bmp, tiff or webp\n" +
                                "try '" + ToolName() + " --help'\n");
    EXPECT_EQ(noFormat.out, "");

    const std::string refused = "OUTPUT '-': standard output is a terminal; redirect it to a file or a pipe";
    ToolRun terminal;
    ASSERT_TRUE(RunToolWithOutputOnTerminal({Tool(), "--format", "png", input, "-"}, terminal));
    EXPECT_EQ(terminal.exitCode, kExitOutput);
    EXPECT_NE(terminal.out.find(refused), std::string::npos) << terminal.out;
    EXPECT_EQ(terminal.out.find("PNG"), std::string::npos) << "image bytes on the terminal";

    // Nor is standard input read from a terminal: nothing was piped in.
    const std::string out = Path("out.png");
    ASSERT_TRUE(RunToolWithOutputOnTerminal({Tool(), "-", out}, terminal));
    EXPECT_EQ(terminal.exitCode, kExitInputMissing);
    EXPECT_NE(terminal.out.find("standard input: cannot open: standard input is a terminal; pipe or redirect an "
                                "image into it"),
              std::string::npos)
        << terminal.out;
    EXPECT_FALSE(PathExists(out));
}

TEST_F(Pipes, APipeBeyondTheByteLimitIsRefused) {
    const Bytes png = MakePng({PNG_COLOR_TYPE_RGB, 8}, 40, 40, 2);
    const std::string input = File("in.png", png);
    const std::string out = Path("out.png");
    const std::string limit = std::to_string(png.size() - 1);
    ToolRun run;
    ASSERT_TRUE(RunToolFed({Tool(), "--max-input-bytes", limit, "-", out}, input, Feed::Pipe, run));
    EXPECT_EQ(run.exitCode, kExitInputFormat);
    EXPECT_EQ(run.err, ToolName() + ": standard input: more than " + limit + " bytes (--max-input-bytes)\n");
    EXPECT_FALSE(PathExists(out));
    // Exactly the limit is taken; a redirected file is read in place, unbounded.
    ASSERT_TRUE(RunToolFed({Tool(), "--max-input-bytes", std::to_string(png.size()), "-", out}, input, Feed::Pipe, run));
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    ASSERT_TRUE(RunToolFed({Tool(), "--max-input-bytes=1", "-", out}, input, Feed::File, run));
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    // A pipe of something else is refused as a file of it would be.
    const std::string text = File("text.png", {'h', 'i', '\n'});
    ASSERT_TRUE(RunToolFed({Tool(), "-", out}, text, Feed::Pipe, run));
    EXPECT_EQ(run.exitCode, kExitInputFormat);
    EXPECT_EQ(run.err, ToolName() + ": standard input: not a PNG, JPEG, BMP, TIFF or WebP file\n");
}

// The image is written to standard output as it is made: a failure part-way
// cannot take back what went, so the exit code and the message say it.
TEST_F(Pipes, AFailurePartWaySaysWhatStandardOutputGot) {
    const Bytes png = MakePng({PNG_COLOR_TYPE_RGB, 8}, 256, 256, 8);
    const std::string cut = File("cut.png", Bytes(png.begin(), png.begin() + png.size() * 2 / 3));
    ToolRun run;
    ASSERT_TRUE(RunToolFed({Tool(), "--format", "bmp", "-", "-"}, cut, Feed::Pipe, run));
    EXPECT_EQ(run.exitCode, kExitInputFormat);
    EXPECT_NE(run.err.find("standard input: truncated PNG after row"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; what standard output got is an incomplete image\n"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;

    // A standard output that cannot take the bytes (natively /dev/full):
    // the system's reason, and the same warning.
    if (ToolIsWindows()) return;
    const std::string input = File("in.png", png);
    const ToolRun full = RunTool({"/bin/sh", "-c", "exec \"$0\" --format png \"$1\" - > /dev/full", Tool(), input});
    EXPECT_EQ(full.exitCode, kExitOutput);
    EXPECT_EQ(full.err, "lmfocus: standard output: cannot be written: cannot write PNG: No space left on device; "
                        "what standard output got is an incomplete image\n");
}

// A reader that closes the pipe early (| head -c 1000) ends the run with the
// exit code of an output that cannot be written, and in silence unless -v,
// as command-line tools do.
TEST_F(Pipes, AReaderThatClosesThePipeEndsTheRunQuietly) {
    if (ToolIsWindows()) GTEST_SKIP() << "a shell's pipe, natively";
    const std::string input = File("in.png", MakePng({PNG_COLOR_TYPE_RGB, 8}, 600, 400, 9));  // 720 KB of noise
    const std::string code = Path("code");
    for (const char* verbose : {"", "-v"}) {
        SCOPED_TRACE(verbose);
        const ToolRun run = RunTool({"/bin/sh", "-c",
                                     "{ \"$0\" $3 --format png \"$1\" -; echo $? > \"$2\"; } | head -c 1000 > /dev/null",
                                     Tool(), input, code, verbose});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(AsText(ReadBytes(code)), std::to_string(kExitOutput) + "\n");
        if (*verbose == '\0') {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find("standard output: cannot be written: "), std::string::npos) << run.err;
        }
    }
}

// A JPEG's MPF images follow the new primary, with the index set to where
// they went once the primary's size is known: into a file; standard
// output cannot be gone back over, so there they are dropped with a notice.
TEST_F(Pipes, MpfImagesNeedAFileToGoBackOver) {
    const Bytes photo = ReadBytes(LM_GAIN_MAP_FIXTURE);
    ASSERT_FALSE(photo.empty());
    const Bytes secondImage(photo.end() - 365, photo.end());  // the fixture's second JPEG, after the first's end
    ASSERT_EQ(secondImage[0], 0xFF);
    ASSERT_EQ(secondImage[1], 0xD8);
    const std::string input = File("photo.jpg", photo);
    const std::string target = Path("out.jpg");
    const ToolRun file = RunTool({Tool(), input, target});
    ASSERT_EQ(file.exitCode, kExitOk) << file.err;
    EXPECT_EQ(file.err, "");
    const Bytes written = ReadBytes(target);
    ASSERT_GT(written.size(), secondImage.size());
    EXPECT_EQ(Bytes(written.end() - 365, written.end()), secondImage);

    const ToolRun piped = RunTool({Tool(), "--format", "jpeg", input, "-"});
    ASSERT_EQ(piped.exitCode, kExitOk) << piped.err;
    EXPECT_EQ(piped.err, ToolName() + ": standard output: MPF image dropped: standard output is written straight "
                                      "through, with no going back to set the MPF index\n");
    EXPECT_EQ(piped.out.find("MPF"), std::string::npos);
    EXPECT_NE(piped.out.find("Photoshop 3.0"), std::string::npos);  // the segments stay
    EXPECT_EQ(piped.out.size(), written.size() - 365 - (2 + 2 + 4 + 8 + 2 + 3 * 12 + 4 + 2 * 16));
}

TEST_F(Pipes, VerboseLinesGoToStderrWhenStdoutCarriesTheImage) {
    const std::string input = File("in.jpg", MakeJpeg(TestPixels(20, 10, 3, 4), {75, 2, 2}));
    const std::string reference = Path("reference.jpg");
    ASSERT_EQ(RunTool({Tool(), input, reference}).exitCode, kExitOk);
    const ToolRun run = RunTool({Tool(), "-v", "--format", "jpeg", input, "-"});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_TRUE(run.out == AsText(ReadBytes(reference)));
    EXPECT_NE(run.err.find(input + ": 20 x 10\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("standard output: quality 75 and 4:2:0, as the input\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote standard output\n"), std::string::npos) << run.err;
}

// Quiet success: nothing on either stream; -v says what happened, on stdout.
TEST_F(Pipes, SuccessIsQuietUnlessVerbose) {
    const std::string input = File("in.png", MakePng({PNG_COLOR_TYPE_RGB, 8}, 3, 200, 2));
    const std::string output = Path("out.png");
    const ToolRun run = RunTool({Tool(), input, output});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const ToolRun verbose = RunTool({Tool(), "--verbose", input, output});
    ASSERT_EQ(verbose.exitCode, kExitOk) << verbose.err;
    std::string expected = input + ": 3 x 200\nwrote " + output + "\n";
    if (ToolIsWindows()) expected = "filter: \xE3\x82\xB7\xE3\x83\xA3\xE3\x83\xBC\xE3\x83\x97\n" + expected;
    EXPECT_EQ(verbose.out, expected);
    EXPECT_EQ(verbose.err, "");
}

TEST_F(Pipes, OptionSpellingsGiveTheSameBytes) {
    const std::string input = File("in.png", MakePng({PNG_COLOR_TYPE_RGB, 8}, 40, 30, 6));
    const struct {
        std::vector<std::string> asTyped, spelledOut;
        const char* output;
    } cases[] = {
        {{"--quality=80", "-j4"}, {"--quality", "80", "-j", "4"}, "out.jpg"},
        {{"--subsampling=420", "--jobs=2", "-q"}, {"--subsampling", "420", "--jobs", "2", "--quiet"}, "out.jpg"},
        {{"--compression=9"}, {"--compression", "9"}, "out.png"},
        {{"--format", "jpg", "-j1"}, {"--format", "jpeg", "-j", "1"}, "-"},
        {{"--format=jpe"}, {"--format", "jpeg"}, "-"},
        {{"--format=dib"}, {"--format", "bmp"}, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.asTyped));
        std::vector<Bytes> results;
        for (const auto* options : {&c.asTyped, &c.spelledOut}) {
            std::vector<std::string> args = {Tool()};
            args.insert(args.end(), options->begin(), options->end());
            args.push_back(input);
            args.push_back(c.output == std::string("-") ? "-" : Path(c.output));
            const ToolRun run = RunTool(args);
            ASSERT_EQ(run.exitCode, kExitOk) << run.err;
            results.push_back(c.output == std::string("-") ? Bytes(run.out.begin(), run.out.end())
                                                           : ReadBytes(Path(c.output)));
        }
        EXPECT_FALSE(results[0].empty());
        EXPECT_TRUE(results[0] == results[1]);
    }
    // --format jpg into a file form it cannot contradict is still refused:
    // OUTPUT's extension names the format.
    const ToolRun refused = RunTool({Tool(), "--format", "jpg", input, Path("x.png")});
    EXPECT_EQ(refused.exitCode, kExitUsage);
    EXPECT_FALSE(PathExists(Path("x.png")));
}

TEST_F(Pipes, UsageErrorsAreTwoLinesAndHelpIsWhole) {
    const std::string input = File("in.png", MakePng({PNG_COLOR_TYPE_RGB, 8}, 4, 4, 1));
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{}, "name an INPUT and an OUTPUT file"},
        {{input}, "name an INPUT and an OUTPUT file"},
        {{"--sharper", input, "out.png"}, "unknown option '--sharper'"},
        {{"--quality=0", input, "out.png"}, "--quality takes a whole number from 1 to 100, not '0'"},
        {{"-jx", input, "out.png"}, "-j takes a whole number from 1 to 1024, not 'x'"},
        {{"-o", Path("dir"), "-"}, "INPUT '-' (standard input) is for the one-file form: INPUT OUTPUT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        std::vector<std::string> args = {Tool()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, kExitUsage);
        EXPECT_EQ(run.err, ToolName() + ": " + c.problem + "\ntry '" + ToolName() + " --help'\n");
        EXPECT_EQ(run.out, "");
    }
    std::vector<std::vector<std::string>> helps = {{"--help"}, {"-h"}, {input, "--bogus", "--help"}};
    if (ToolIsWindows()) helps.push_back({"/?"});
    for (const auto& args : helps) {
        SCOPED_TRACE(args.front());
        std::vector<std::string> line = {Tool()};
        line.insert(line.end(), args.begin(), args.end());
        const ToolRun help = RunTool(line);
        EXPECT_EQ(help.exitCode, kExitOk);
        EXPECT_EQ(help.out.rfind("usage: " + ToolName(), 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--max-input-bytes N"), std::string::npos);
        EXPECT_NE(help.out.find("INPUT '-' reads standard input"), std::string::npos);
        EXPECT_GT(Lines(help.out), 30u);
        EXPECT_EQ(help.err, "");
    }
    if (!ToolIsWindows()) {
        // Natively "/?" is a file name like any other.
        const ToolRun run = RunTool({Tool(), "/?"});
        EXPECT_EQ(run.exitCode, kExitUsage);
        EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
    }
}

TEST_F(Pipes, VersionNamesTheToolTheFilterPathAndTheLibraries) {
    for (const char* spelling : {"--version", "-V"}) {
        SCOPED_TRACE(spelling);
        const ToolRun run = RunTool({Tool(), spelling});
        EXPECT_EQ(run.exitCode, kExitOk);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind(ToolName() + " " + LM_FOCUS_VERSION + "\nfilter: ", 0), 0u) << run.out;
        const bool avx2 = run.out.find("\nfilter: AVX2 ") != std::string::npos;
        const bool sse2 = run.out.find("\nfilter: SSE2 ") != std::string::npos;
        EXPECT_TRUE(avx2 || sse2) << run.out;
        EXPECT_NE(run.out.find(std::string("\nlibpng ") + PNG_LIBPNG_VER_STRING + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::string("\nzlib ") + ZLIB_VERSION + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nlibjpeg-turbo 2."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nlibtiff 4."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nlibwebp 1."), std::string::npos) << run.out;
        EXPECT_EQ(Lines(run.out), 7u) << run.out;
    }
}

}  // namespace
