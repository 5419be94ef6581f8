// The batch's parts that run inside one process: output names, the input's
// format, each child's -j and command line, the Windows quoting of it, the
// reason taken from a child's standard error, the exit code, the
// no-replace commit, and (natively) child processes that fail or crash.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "batch/batch.h"
#include "batch/child_process.h"
#include "job/exit_codes.h"
#include "job/message.h"
#include "os/file_access.h"
#include "os/paths.h"
#include "os/system_text.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

std::string InDir(const std::string& name) { return "out" + std::string(1, PathSeparator()) + name; }

TEST(Batch, OutputNames) {
    const FileFormat png = FileFormat::Png, jpeg = FileFormat::Jpeg, bmp = FileFormat::Bmp,
                     none = FileFormat::Unknown;
    const struct {
        const char* input;
        FileFormat own, wanted;
        const char* output;  // in "out"
    } cases[] = {
        {"a.png", png, none, "a.png"},
        {"photo.JPG", jpeg, none, "photo.JPG"},      // the format's own: kept as it is
        {"x.jpeg", jpeg, none, "x.jpeg"},
        {"x.jpeg", jpeg, jpeg, "x.jpeg"},
        {"x.jpeg", jpeg, png, "x.png"},
        {"x.png", png, jpeg, "x.jpg"},
        {"x.png", png, bmp, "x.bmp"},
        {"scan.DIB", bmp, bmp, "scan.DIB"},
        {"pic.png", jpeg, none, "pic.jpg"},          // a JPEG under a PNG name
        {"noext", bmp, none, "noext.bmp"},
        {"a.b.c.bmp", bmp, png, "a.b.c.png"},
        {".hidden", png, none, ".hidden.png"},       // a leading dot is no extension
        {"notes.txt", none, none, "notes.png"},      // unreadable: a name the child can report
        {"y.bmp", none, none, "y.bmp"},
        {"y.bmp", none, jpeg, "y.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(BatchOutputName("out", c.input, c.own, c.wanted), InDir(c.output));
    }
    // The input's folder goes; the output folder's separator is not doubled.
    const std::string sep(1, PathSeparator());
    EXPECT_EQ(BatchOutputName("out" + sep, "in" + sep + "deep" + sep + "p.png", png, none), InDir("p.png"));
}

// --beside: "-sharp" before the extension (made to fit the format as for
// -o), the next "(N)" while a file there or an earlier output has the name.
TEST(Batch, BesideOutputNames) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const FileFormat png = FileFormat::Png, jpeg = FileFormat::Jpeg, none = FileFormat::Unknown;
    const auto At = [&](const std::string& name) { return JoinPath(folder, name); };
    ASSERT_TRUE(WriteBytes(At("there-sharp.png"), {1}));
    ASSERT_TRUE(WriteBytes(At("there-sharp (2).png"), {1}));
    const struct {
        const char* input;
        FileFormat own, wanted;
        std::set<std::string> taken;
        const char* output;
    } cases[] = {
        {"a.png", png, none, {}, "a-sharp.png"},
        {"IMG_1.JPG", jpeg, none, {}, "IMG_1-sharp.JPG"},
        {"photo.jpeg", jpeg, png, {}, "photo-sharp.png"},
        {"misnamed.jpg", png, none, {}, "misnamed-sharp.png"},
        {"two.dots.png", png, none, {}, "two.dots-sharp.png"},
        {".hidden", png, none, {}, ".hidden-sharp.png"},
        {"there.png", png, none, {}, "there-sharp (3).png"},
        {"a.png", png, none, {NameKey(At("a-sharp.png"))}, "a-sharp (2).png"},
        {"a.png", png, none, {NameKey(At("a-sharp.png")), NameKey(At("a-sharp (2).png"))}, "a-sharp (3).png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(BesideOutputName(At(c.input), c.own, c.wanted, c.taken), At(c.output));
    }
}

// Which of a folder's files are this tool's outputs, left out when the
// folder stands for its originals: "-sharp" and "-sharp (N)" (N >= 2, as
// written) with a picture's extension, beside an original of that stem.
TEST(Batch, OutputsOfThisToolInAFolder) {
    const std::vector<std::string> names = {"a.png",           "a-sharp.png",     "a-sharp (2).jpg", "a-sharp (1).png",
                                            "a-sharp (02).png", "a-sharp ().png", "a-sharp.txt",     "b.JPG",
                                            "b-sharp.bmp",     "lone-sharp.png",  "c-sharp.png",     "c.txt",
                                            "a-sharp-sharp.png"};
    const struct {
        const char* name;
        bool output;
    } cases[] = {
        {"a.png", false},           {"a-sharp.png", true},        {"a-sharp (2).jpg", true},
        {"a-sharp (1).png", false},  // never written: the first has no number
        {"a-sharp (02).png", false}, {"a-sharp ().png", false},   {"a-sharp.txt", false},
        {"b-sharp.bmp", true},       // --format changed the extension
        {"lone-sharp.png", false},   // no "lone" beside it: an original
        {"c-sharp.png", false},      // "c.txt" is no picture
        {"a-sharp-sharp.png", true}, // beside a-sharp.png, an output itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsOutputOfThisTool(c.name, names), c.output);
    }
}

TEST(Batch, InputFormatByContentThenByName) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const Bytes pngHead = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    const struct {
        const char* name;
        Bytes bytes;  // empty: no file
        FileFormat format;
    } cases[] = {
        {"real.bmp", pngHead, FileFormat::Png},
        {"j.png", {0xFF, 0xD8, 0xFF, 0xE0}, FileFormat::Jpeg},
        {"b", {'B', 'M', 0, 0}, FileFormat::Bmp},
        {"text.jpeg", {'h', 'i'}, FileFormat::Jpeg},
        {"text.dat", {'h', 'i'}, FileFormat::Unknown},
        {"missing.bmp", {}, FileFormat::Bmp},
        {"missing", {}, FileFormat::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = JoinPath(folder, c.name);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(WriteBytes(path, c.bytes));
        }
        EXPECT_EQ(InputFormat(path), c.format);
    }
}

TEST(Batch, ChildJobsShareTheJobs) {
    const struct {
        int jobs;
        size_t files;
        int each;
    } cases[] = {{8, 1, 8}, {8, 2, 4}, {8, 3, 2}, {8, 8, 1}, {8, 100, 1}, {1, 5, 1},
                 {4, 3, 1}, {6, 4, 1}, {1024, 2, 512}, {15, 2, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(ChildJobs(c.jobs, c.files), c.each) << c.jobs << " jobs, " << c.files << " files";
    }
}

TEST(Batch, ChildArguments) {
    ToolOptions options;
    // Not given, not handed on: each child keeps its own JPEG input's settings.
    const std::vector<std::string> plain = {"--max-pixels", "2147483647", "--no-replace", "--record", "-j", "3",
                                            "--quiet", "--", "in/a.png", "out/a.png"};
    EXPECT_EQ(ChildArguments(options, 3, "in/a.png", "out/a.png"), plain);
    options.verbose = true;  // nor -v: the children's standard output is not shown
    EXPECT_EQ(ChildArguments(options, 3, "in/a.png", "out/a.png"), plain);
    options.overwrite = true;
    options.encode.jpegQuality = 55;
    options.qualityGiven = true;
    options.encode.subsampling = Subsampling::S420;
    options.encode.jpegProgressive = true;
    options.encode.pngCompression = 0;
    options.maxPixels = 12345;
    options.quiet = false;  // children are always quiet
    EXPECT_EQ(ChildArguments(options, 1, "-x.jpg", "o/-x.jpg"),
              (std::vector<std::string>{"--quality", "55", "--subsampling", "420", "--progressive",
                                        "--compression", "0", "--max-pixels", "12345", "--record", "-j", "1",
                                        "--quiet", "--", "-x.jpg", "o/-x.jpg"}));
    const struct {
        Subsampling subsampling;
        const char* value;
    } samplings[] = {{Subsampling::S444, "444"}, {Subsampling::S422, "422"}, {Subsampling::S440, "440"}};
    for (const auto& s : samplings) {
        options.encode.subsampling = s.subsampling;
        const std::vector<std::string> args = ChildArguments(options, 2, "a", "b");
        EXPECT_EQ(args[2], "--subsampling");
        EXPECT_EQ(args[3], s.value);
    }
    options.encode.subsampling = Subsampling::S444;

    // What a child is given parses back to the same job.
    ToolOptions parsed;
    Message error;
    ASSERT_TRUE(ParseToolOptions(ChildArguments(options, 2, "-x.jpg", "o/-x.jpg"), ToolKind::Native, parsed,
                                 error))
        << error;
    EXPECT_EQ(parsed.input, "-x.jpg");
    EXPECT_EQ(parsed.output, "o/-x.jpg");
    EXPECT_EQ(parsed.jobs, 2);
    EXPECT_TRUE(parsed.quiet);
    EXPECT_FALSE(parsed.noReplace);
    EXPECT_EQ(parsed.encode.jpegQuality, 55);
    EXPECT_TRUE(parsed.qualityGiven);
    EXPECT_EQ(parsed.encode.subsampling, Subsampling::S444);
    EXPECT_TRUE(parsed.encode.jpegProgressive);
    EXPECT_EQ(parsed.encode.pngCompression, 0);
    EXPECT_EQ(parsed.maxPixels, 12345u);
}

// Each row the table hands to children, at either end of its values, reaches
// the child and parses back to the same value: a row marked handed whose
// value is not written, or not read back, fails here.
TEST(Batch, EveryHandedOptionReachesTheChild) {
    for (bool low : {true, false}) {
        SCOPED_TRACE(low ? "lowest values" : "highest values");
        std::vector<std::string> given;
        for (const OptionRow& row : OptionTable()) {
            if (!row.Has(kHanded)) continue;
            // --lossless and --lossy refuse each other: one in each pass.
            if (std::string(row.name) == (low ? "--lossy" : "--lossless")) continue;
            given.push_back(row.name);
            if (row.value == OptionValue::Number) {
                given.push_back(std::to_string(low ? row.lo : row.hi));
            } else if (row.value == OptionValue::Choice) {
                const std::string words = row.valueName;
                given.push_back(low ? words.substr(0, words.find('|')) : words.substr(words.rfind('|') + 1));
            } else if (row.value != OptionValue::Flag) {
                given.push_back("x");
            }
        }
        given.insert(given.end(), {"a", "b"});
        ToolOptions options;
        Message error;
        ASSERT_TRUE(ParseToolOptions(given, ToolKind::Native, options, error)) << error;
        const std::vector<std::string> handed = HandedArguments(options);
        EXPECT_EQ(handed, std::vector<std::string>(given.begin(), given.end() - 2));

        const std::vector<std::string> args = ChildArguments(options, 2, "in", "out");
        ToolOptions child;
        ASSERT_TRUE(ParseToolOptions(args, ToolKind::Native, child, error)) << error;
        EXPECT_EQ(HandedArguments(child), handed);
    }
}

// A command line split as the Windows C runtime splits it: 2n backslashes
// and a quote give n backslashes and toggle quoting, 2n + 1 give n and a
// literal quote; other backslashes are as they are.
std::vector<std::string> SplitWindowsArguments(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                size_t slashes = 0;
                while (i < line.size() && line[i] == '\\') ++slashes, ++i;
                if (i < line.size() && line[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        continue;
                    }
                    --i;  // the quote toggles, below, on the next turn
                    continue;
                }
                arg.append(slashes, '\\');
                --i;
                continue;
            }
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            arg += c;
        }
        args.push_back(arg);
    }
    return args;
}

TEST(Batch, WindowsQuotingRules) {
    const struct {
        const char* arg;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"C:\\dir\\file.png", "C:\\dir\\file.png"},             // backslashes alone stay
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},                 // doubled before the closing quote
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},                           // a\"b: 2n + 1 before the quote
        {"\\\\server\\share x", "\"\\\\server\\share x\""},
        {"--quality", "--quality"},
    };
    std::vector<std::string> args;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(QuoteWindowsArgument(c.arg), c.quoted);
        EXPECT_EQ(SplitWindowsArguments(QuoteWindowsArgument(c.arg)), std::vector<std::string>{c.arg});
        args.push_back(c.arg);
    }
    const std::string line = WindowsCommandLine("C:\\Program Files\\tool.exe", args);
    EXPECT_EQ(line.rfind("\"C:\\Program Files\\tool.exe\" plain \"\" ", 0), 0u) << line;
    std::vector<std::string> expected = {"C:\\Program Files\\tool.exe"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(SplitWindowsArguments(line), expected);
}

// A child that ends without its record: failed with how it ended.
TEST(Batch, ChildWithoutARecord) {
    ChildEnd silent3;
    silent3.code = 3;
    ChildEnd silent0;
    ChildEnd segv;
    segv.signalled = true;
    segv.signal = 11;
    ChildEnd exception;
    exception.code = 0xC0000005u;
    const struct {
        ChildEnd end;
        int code;
        const char* reason;
    } cases[] = {
        {silent3, kExitInputFormat, "exit code 3"},
        {silent0, kExitSomeFailed, "exit code 0"},
        {segv, kExitSomeFailed, "crashed (signal 11)"},
        {exception, kExitSomeFailed, "crashed (0xC0000005)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        FileReport report;
        report.status = FileStatus::Written;
        ChildFailure(c.end, report);
        EXPECT_EQ(report.status, FileStatus::Failed);
        EXPECT_EQ(report.exitCode, c.code);
        EXPECT_EQ(SaidReason(report, Language::English), c.reason);
    }
}

TEST(Batch, ExitCodeOfTheBatch) {
    const struct {
        std::vector<int> codes;
        int code;
    } cases[] = {
        {{kExitOk}, kExitOk},
        {{kExitOk, kExitOk, kExitOk}, kExitOk},
        {{kExitOk, kExitInputFormat}, kExitSomeFailed},
        {{kExitInputFormat, kExitOk}, kExitSomeFailed},
        {{kExitInputFormat, kExitInputFormat}, kExitInputFormat},  // all failed alike
        {{kExitOutput}, kExitOutput},
        {{kExitInputMissing, kExitInputFormat}, kExitSomeFailed},
        {{kExitSomeFailed, kExitSomeFailed}, kExitSomeFailed},
    };
    for (const auto& c : cases) EXPECT_EQ(BatchExitCode(c.codes), c.code) << testing::PrintToString(c.codes);
}

bool WriteTemp(const std::string& target, const std::string& text, TempFile& temp) {
    Message error;
    if (!CreateTempFile(target, temp, error)) return false;
    return std::fputs(text.c_str(), temp.file) >= 0;
}

TEST(Batch, NoReplaceCommit) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const std::string target = JoinPath(folder, "t.png");
    Message error;

    TempFile temp;
    ASSERT_TRUE(WriteTemp(target, "new", temp));
    ASSERT_EQ(CommitNeverReplacing(temp, target, error), CommitResult::Ok) << error;
    EXPECT_EQ(ReadBytes(target), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"t.png"}));
    EXPECT_TRUE(temp.path.empty());

    // Now that it exists, a second commit is refused and changes nothing.
    ASSERT_TRUE(WriteTemp(target, "second", temp));
    EXPECT_EQ(CommitNeverReplacing(temp, target, error), CommitResult::Exists);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(target), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"t.png"}));

    // A file made after the temporary one, as by another program meanwhile.
    const std::string late = JoinPath(folder, "late.png");
    ASSERT_TRUE(WriteTemp(late, "ours", temp));
    ASSERT_TRUE(WriteBytes(late, {'t', 'h', 'e', 'i', 'r', 's'}));
    EXPECT_EQ(CommitNeverReplacing(temp, late, error), CommitResult::Exists);
    EXPECT_EQ(ReadBytes(late), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"t.png", "late.png"}));

    // A folder there is refused too, and stays.
    const std::string sub = JoinPath(folder, "sub.png");
    ASSERT_TRUE(MakeFolder(sub));
    ASSERT_TRUE(WriteTemp(sub, "x", temp));
    EXPECT_NE(CommitNeverReplacing(temp, sub, error), CommitResult::Ok);
    EXPECT_TRUE(PathExists(sub));
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"t.png", "late.png", "sub.png"}));
}

// Runs children to their end, waiting as the batch does.
void RunToEnd(std::vector<ChildProcess>& children) {
    for (;;) {
        std::vector<ChildProcess*> running;
        for (ChildProcess& child : children) {
            if (!child.ended) running.push_back(&child);
        }
        if (running.empty()) return;
        WaitForChildren(running, 1000);
    }
}

#if !defined(_WIN32)
TEST(Batch, ChildProcessesNatively) {
    const struct {
        const char* script;
        std::string err;
        bool signalled;
        int signal;
        uint32_t code;
    } cases[] = {
        {"echo one >&2; echo two >&2", "one\ntwo\n", false, 0, 0},
        {"echo out; printf 'no newline' >&2; exit 3", "no newline", false, 0, 3},
        {"echo before >&2; kill -SEGV $$", "before\n", true, 11, 0},
        {"head -c 200000 /dev/zero | tr '\\0' x >&2; exit 1", std::string(200000, 'x'), false, 0, 1},
        {"exec 2>&-; sleep 0.2; exit 4", "", false, 0, 4},
    };
    std::vector<ChildProcess> children(std::size(cases));
    for (size_t i = 0; i < children.size(); ++i) {
        Message error;
        ASSERT_TRUE(StartChild("/bin/sh", {"-c", cases[i].script}, children[i], error)) << error;
    }
    RunToEnd(children);  // all at once
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(cases[i].script);
        EXPECT_TRUE(children[i].ended);
        EXPECT_EQ(children[i].err, cases[i].err);
        EXPECT_EQ(children[i].end.signalled, cases[i].signalled);
        EXPECT_EQ(children[i].end.signal, cases[i].signal);
        EXPECT_EQ(children[i].end.code, cases[i].code);
    }
    ChildProcess missing;
    Message error;
    EXPECT_FALSE(StartChild("/nonexistent/program", {}, missing, error));
    EXPECT_EQ(Render(error, Language::English), "No such file or directory");
    EXPECT_FALSE(SelfProgram().empty());
    EXPECT_TRUE(PathExists(SelfProgram()));
}

// RunBatch over a stand-in tool: a shell script run as each child, which
// crashes, fails silently, fails with a reason, finds its output made
// meanwhile (--no-replace's refusal), or writes its arguments to OUTPUT,
// and notes how many children run at once. An output there before is
// skipped without a child; a pattern that matched nothing is a failed file
// (a missing input) like any other. The script escapes the names in its
// records as the tool does, so that a tab in a name stays in its field.
const char kStandIn[] =
    "eval \"out=\\${$#}\"; eval \"in=\\${$(($# - 1))}\"\n"
    "dir=$(dirname \"$out\")\n"
    "esc() { printf '%s' \"$1\" | sed 's/\\\\/\\\\\\\\/g; s/\t/\\\\t/g'; }\n"
    "ein=$(esc \"$in\"); eout=$(esc \"$out\")\n"
    "touch \"$dir/run.$$\"; ls \"$dir\" | grep -c '^run\\.' >> \"$dir/counts\"\n"
    "sleep 0.05; rm -f \"$dir/run.$$\"\n"
    "case \"$in\" in\n"
    "  *crash*) kill -SEGV $$ ;;\n"
    "  *silent*) exit 5 ;;\n"
    "  *noisy*) echo \"tool: $in: a notice\" >&2\n"
    "           printf '\\036lmfocus-outcome-2\\tfailed\\t3\\ti\\t0\\t-1\\t-1\\t-1\\t0.1\\t%s\\t%s\\t"
    "input-undecodable\\t1\\tcodec\\ts\\tit broke\\n' \"$ein\" \"$eout\" >&2; exit 3 ;;\n"
    "  *late*) printf '\\036lmfocus-outcome-2\\tskipped\\t7\\to\\t0\\t-1\\t-1\\t-1\\t0.1\\t%s\\t%s\\t"
    "output-exists\\t0\\n' \"$ein\" \"$eout\" >&2; exit 7 ;;\n"
    "  *salvaged*) printf '\\036lmfocus-outcome-2\\tdamaged\\t0\\ti\\t0\\t214\\t640\\t400\\t0.1\\t%s\\t%s\\t"
    "rows-filled\\t1\\trow\\ts\\t214\\n' \"$ein\" \"$eout\" >&2 ;;\n"
    "  *) printf '\\036lmfocus-outcome-2\\twritten\\t0\\t-\\t0\\t-1\\t-1\\t-1\\t0.1\\t%s\\t%s\\t\\t0\\n' \"$ein\" \"$eout\" >&2 ;;\n"
    "esac\n"
    "echo \"$*\" > \"$out\"\n";

TEST(Batch, RunBatchOverAStandInTool) {
    const TempFolder scratch;
    const std::string out = JoinPath(scratch.Path(), "out");
    ASSERT_TRUE(MakeFolder(out));
    BatchTool tool;
    tool.name = "tool";
    tool.program = "/bin/sh";
    tool.leadingArgs = {"-c", kStandIn, "sh"};
    ToolOptions options;
    options.outputDir = out;
    options.jobs = 2;
    options.inputs = {"a.png", "crash.png", "b.bmp", "silent.png", "noisy.png", "c.png", JoinPath("x", "a.png"),
                      "d.png", "late.png", "none*.png"};
    ASSERT_TRUE(WriteBytes(JoinPath(out, "d.png"), {'o', 'l', 'd'}));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunBatch(tool, options);
    const std::string stdoutText = testing::internal::GetCapturedStdout();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kExitSomeFailed);
    EXPECT_EQ(stdoutText,
              "d.png: skipped (exists; --overwrite replaces it)\n"
              "late.png: skipped (exists; --overwrite replaces it)\n"
              "done: 10 files, 3 written, 2 skipped, 5 failed\n");
    // The notice as the child ended; then the failures in input order.
    EXPECT_EQ(stderrText,
              "tool: noisy.png: a notice\n"
              "tool: crash.png: crashed (signal 11)\n"
              "tool: silent.png: exit code 5\n"
              "tool: noisy.png: it broke\n"
              "tool: " + JoinPath("x", "a.png") + ": " + JoinPath(out, "a.png") +
                  ": also the output of a.png; not written twice\n"
              "tool: none*.png: no file matches this name\n"
              "tool: 5 of 10 files failed\n");
    // Each child had the classic form with -j 2 / min(2, 7) = 1.
    const std::string args =
        "--max-pixels 2147483647 --no-replace --record -j 1 --quiet -- a.png " + JoinPath(out, "a.png") + "\n";
    EXPECT_EQ(ReadBytes(JoinPath(out, "a.png")), Bytes(args.begin(), args.end()));
    EXPECT_TRUE(PathExists(JoinPath(out, "b.bmp")));
    EXPECT_TRUE(PathExists(JoinPath(out, "c.png")));
    // Never more than -j at once; one count for each child started.
    const Bytes counts = ReadBytes(JoinPath(out, "counts"));
    size_t started = 0;
    for (uint8_t c : counts) {
        if (c == '\n') ++started;
        if (c >= '0' && c <= '9') {
            EXPECT_LE(c, '2');
        }
    }
    EXPECT_EQ(started, 7u);  // none for the meeting name and the existing output
    EXPECT_EQ(ReadBytes(JoinPath(out, "d.png")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(Listing(out), (std::set<std::string>{"a.png", "b.bmp", "c.png", "counts", "d.png"}));
}

// Skipped files alone exit 0; a pattern that matched nothing alone is a
// missing input, in the exit code, the summary and the JSON alike, and no
// -o folder is made for it; "1 file". With --json standard output holds
// one line per file and nothing else.
TEST(Batch, SkippedFilesPatternsAndJsonLines) {
    const TempFolder scratch;
    const std::string out = JoinPath(scratch.Path(), "out");
    BatchTool tool;
    tool.name = "tool";
    tool.program = "/bin/sh";
    tool.leadingArgs = {"-c", kStandIn, "sh"};
    const auto run = [&](const std::vector<std::string>& inputs, bool json, std::string& stdoutText,
                         std::string& stderrText) {
        ToolOptions options;
        options.outputDir = out;  // made by the first run: its parent exists
        options.jobs = 2;
        options.json = json;
        options.inputs = inputs;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = RunBatch(tool, options);
        stdoutText = testing::internal::GetCapturedStdout();
        stderrText = testing::internal::GetCapturedStderr();
        return code;
    };
    std::string stdoutText, stderrText;
    EXPECT_EQ(run({"none*.png"}, false, stdoutText, stderrText), kExitInputMissing);
    EXPECT_EQ(stdoutText, "done: 1 file, 0 written, 0 skipped, 1 failed\n");
    EXPECT_EQ(stderrText, "tool: none*.png: no file matches this name\ntool: 1 of 1 file failed\n");
    EXPECT_FALSE(PathExists(out)) << "nothing to write, yet the folder was made";
    EXPECT_EQ(run({"a.png"}, false, stdoutText, stderrText), kExitOk);
    EXPECT_EQ(stdoutText, "done: 1 file, 1 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(run({"a.png"}, false, stdoutText, stderrText), kExitOk);  // the rerun
    EXPECT_EQ(stdoutText, "a.png: skipped (exists; --overwrite replaces it)\n"
                          "done: 1 file, 0 written, 1 skipped, 0 failed\n");
    EXPECT_EQ(stderrText, "");

    EXPECT_EQ(run({"a.png", "silent.png", "tab\there \"q\".png", "none*.png"}, true, stdoutText, stderrText),
              kExitSomeFailed);
    const std::string a = JoinPath(out, "a.png");
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = stdoutText.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(stdoutText.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 4u) << stdoutText;
    const auto lineOf = [&](const std::string& input) {
        for (const std::string& line : lines) {
            if (line.find("{\"input\":\"" + input + "\"") == 0) return line;
        }
        return std::string();
    };
    const std::string skipped = lineOf("a.png");
    EXPECT_EQ(skipped, "{\"input\":\"a.png\",\"output\":\"" + a +
                           "\",\"status\":\"skipped\",\"code\":\"output-exists\",\"reason\":\"exists; "
                           "--overwrite replaces it\",\"row\":null,\"width\":null,\"height\":null,\"seconds\":0.000}");
    EXPECT_NE(lineOf("silent.png").find("\"status\":\"failed\",\"code\":\"child-exit\",\"reason\":\"exit code 5\""), std::string::npos)
        << stdoutText;
    // Written; the stand-in's output is no image, so its size is unknown.
    const std::string quoted = lineOf("tab\\there \\\"q\\\".png");
    EXPECT_NE(quoted.find("\"status\":\"written\",\"code\":null,\"reason\":null,\"row\":null,\"width\":null"), std::string::npos)
        << stdoutText;
    EXPECT_EQ(lineOf("none*.png"), "{\"input\":\"none*.png\",\"output\":\"\",\"status\":\"failed\","
                                   "\"code\":\"pattern-unmatched\",\"reason\":\"no file matches this name\","
                                   "\"row\":null,\"width\":null,\"height\":null,\"seconds\":0.000}");
    EXPECT_NE(stderrText.find("tool: none*.png: no file matches this name\n"), std::string::npos) << stderrText;
}
#else
TEST(Batch, ChildProcessesOnWindows) {
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::string cmd = JoinPath(Utf8(std::wstring(system, length)), "cmd.exe");
    const struct {
        const char* script;
        std::string err;
        uint32_t code;
    } cases[] = {
        {"echo one>&2& echo two>&2", "one\r\ntwo\r\n", 0},
        {"echo out& echo last>&2& exit 3", "last\r\n", 3},
        {"exit 4", "", 4},
    };
    std::vector<ChildProcess> children(std::size(cases));
    for (size_t i = 0; i < children.size(); ++i) {
        Message error;
        ASSERT_TRUE(StartChild(cmd, {"/c", cases[i].script}, children[i], error)) << error;
    }
    RunToEnd(children);  // all at once
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(cases[i].script);
        EXPECT_TRUE(children[i].ended);
        EXPECT_EQ(children[i].err, cases[i].err);
        EXPECT_FALSE(children[i].end.signalled);
        EXPECT_EQ(children[i].end.code, cases[i].code);
    }
    ChildProcess missing;
    Message error;
    EXPECT_FALSE(StartChild("C:\\nonexistent\\program.exe", {}, missing, error));
    EXPECT_EQ(Render(error, Language::English), Win32ErrorText(ERROR_PATH_NOT_FOUND, false));
    EXPECT_TRUE(PathExists(SelfProgram())) << SelfProgram();
}
#endif

}  // namespace
