// The shared command line: every option's values, its bad values (each with
// a reason that names it), the file names, the batch form, and what only
// filterhost takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "threads/threads.h"
#include "job/message.h"
#include "os/console.h"
#include "job/options.h"
#include "job/progress_bar.h"
#include "tests/support/english_left.h"

namespace {

// One ToolOptions object goes through all the parses of this test, so each check of a default
// after a later parse also shows that parsing starts afresh and does not keep what the previous
// command line set.
TEST(ToolOptions, DefaultsAndEveryOption) {
    ToolOptions o;
    Message error;
    ASSERT_TRUE(ParseToolOptions({"in.png", "out.jpg"}, ToolKind::Native, o, error)) << error;
    EXPECT_EQ(o.input, "in.png");
    EXPECT_EQ(o.output, "out.jpg");
    EXPECT_EQ(o.encode.jpegQuality, 92);
    EXPECT_FALSE(o.qualityGiven);  // a JPEG input's own, else the 92
    EXPECT_EQ(o.encode.subsampling, Subsampling::Auto);
    EXPECT_FALSE(o.encode.jpegProgressive);
    // -1 lies outside the 0 to 9 that --compression accepts, so an option not given stays distinct
    // from every level a user can ask for.
    EXPECT_EQ(o.encode.pngCompression, -1);
    EXPECT_EQ(o.maxPixels, 2147483647u);
    EXPECT_FALSE(o.quiet);
    EXPECT_FALSE(o.verbose);
    EXPECT_FALSE(o.help);
    // 0 means that no count was given, since -j itself takes nothing below 1. ResolvedJobs then
    // puts the processor count in its place.
    EXPECT_EQ(o.jobs, 0);
    EXPECT_EQ(ResolvedJobs(o), ProcessorCount());
    EXPECT_TRUE(o.outputDir.empty());
    EXPECT_TRUE(o.inputs.empty());
    EXPECT_EQ(o.format, FileFormat::Unknown);
    EXPECT_FALSE(o.overwrite);
    EXPECT_FALSE(o.noReplace);

    // Options stand before, between and after the two names, which are still taken in order. The
    // numbers sit at the ends of their ranges: 1 for quality, 9 for compression, and
    // 18446744073709551615, the largest value a uint64_t holds.
    ASSERT_TRUE(ParseToolOptions({"--quality", "1", "--subsampling", "420", "a.bmp", "--progressive",
                                  "--compression", "9", "--max-pixels", "18446744073709551615",
                                  "--quiet", "-v", "b.png"},
                                 ToolKind::Native, o, error))
        << error;
    EXPECT_EQ(o.input, "a.bmp");
    EXPECT_EQ(o.output, "b.png");
    EXPECT_EQ(o.encode.jpegQuality, 1);
    EXPECT_TRUE(o.qualityGiven);
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.encode.subsampling, Subsampling::S420);
    EXPECT_TRUE(o.encode.jpegProgressive);
    EXPECT_EQ(o.encode.pngCompression, 9);
    EXPECT_EQ(o.maxPixels, UINT64_MAX);
    EXPECT_TRUE(o.quiet);

    // The opposite ends of the ranges, quality 100 and compression 0. Everything after "--" is a
    // name, even where it spells a real option.
    ASSERT_TRUE(ParseToolOptions({"--quality", "100", "--subsampling", "444", "--compression", "0",
                                  "--", "-in.png", "--quiet"},
                                 ToolKind::Native, o, error));
    EXPECT_EQ(o.encode.jpegQuality, 100);
    EXPECT_EQ(o.encode.subsampling, Subsampling::S444);
    EXPECT_EQ(o.encode.pngCompression, 0);
    // The parse before this one had -v, so this would fail if a flag outlived its command line.
    EXPECT_FALSE(o.verbose);
    EXPECT_EQ(o.input, "-in.png");  // after "--", names only
    // Both halves matter: the word must arrive as the output name and must not also act as the
    // flag, which the parse before had set.
    EXPECT_EQ(o.output, "--quiet");
    EXPECT_FALSE(o.quiet);

    // A request for help wins over an unknown option that comes before it and over the missing
    // file names, so the parser cannot simply return at the first bad word.
    ASSERT_TRUE(ParseToolOptions({"--bogus", "--help"}, ToolKind::Native, o, error));
    EXPECT_TRUE(o.help);
    EXPECT_FALSE(o.version);
    // 1024 * 1024 * 1024 bytes, the default, as no command line in this test sets it.
    EXPECT_EQ(o.maxInputBytes, 1073741824u);
    // As with --help, the parse succeeds with only one file name and an unknown option, here
    // placed after the request.
    for (const char* version : {"--version", "-V"}) {
        ASSERT_TRUE(ParseToolOptions({"a.png", version, "--bogus"}, ToolKind::Native, o, error)) << version;
        EXPECT_TRUE(o.version) << version;
        // The --help parse just before set this, so it has to be cleared again.
        EXPECT_FALSE(o.help);
    }

    const struct {
        const char* value;
        Subsampling subsampling;
    } samplings[] = {{"444", Subsampling::S444}, {"422", Subsampling::S422}, {"420", Subsampling::S420},
                     {"440", Subsampling::S440}};
    for (const auto& s : samplings) {
        ASSERT_TRUE(ParseToolOptions({"--subsampling", s.value, "--verbose", "a", "b"}, ToolKind::Native, o, error))
            << error;
        EXPECT_EQ(o.encode.subsampling, s.subsampling) << s.value;
        // Only --quality may set this. A chosen subsampling must not make the default 92 look like
        // a quality the user asked for.
        EXPECT_FALSE(o.qualityGiven);
        EXPECT_TRUE(o.verbose);
    }
}

// --beside takes every file name as an INPUT, with --format as a batch does.
TEST(ToolOptions, BesideTakesEveryNameAsAnInput) {
    ToolOptions o;
    Message error;
    // The names are split by --format and its value, which must not end up among the inputs.
    ASSERT_TRUE(ParseToolOptions({"--beside", "a.png", "pictures", "--format", "jpeg", "b.bmp"},
                                 ToolKind::Native, o, error))
        << error;
    EXPECT_TRUE(o.beside);
    // A folder's name stays one entry, in the order typed; the parser does not list what is in it.
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.png", "pictures", "b.bmp"}));
    EXPECT_EQ(o.format, FileFormat::Jpeg);
    // In this form the names go to inputs, and the single-file fields stay empty.
    EXPECT_TRUE(o.input.empty());
    // --no-pause is known to ModuleHost alone: the table of bad command lines below has Native
    // refuse the same arguments. One name is enough here, as --beside needs no OUTPUT.
    ASSERT_TRUE(ParseToolOptions({"--no-pause", "--beside", "a.png"}, ToolKind::ModuleHost, o, error)) << error;
    EXPECT_TRUE(o.noPause);
}

TEST(ToolOptions, BadCommandLinesSayWhy) {
    // Each row pairs a command line with a piece of the English reason. Where an earlier row
    // already has the full sentence, the piece may be just the part that differs, such as "not
    // '101'".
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
        {{"--subsampling", "411", "a", "b"}, "--subsampling takes 444, 422, 420 or 440, not '411'"},
        {{"--subsampling", "4:2:0", "a", "b"}, "not '4:2:0'"},
        {{"--compression", "10", "a", "b"}, "--compression takes a whole number from 0 to 9, not '10'"},
        {{"--max-pixels", "0", "a", "b"}, "--max-pixels takes a whole number of at least 1, not '0'"},
        {{"--max-pixels", "18446744073709551616", "a", "b"}, "--max-pixels takes"},
        {{"--fast", "a", "b"}, "unknown option '--fast'"},
        {{"--module", "x.dll", "a", "b"}, "unknown option '--module'"},
        {{"--options", "dir"}, "unknown option '--options'"},
        {{"-j", "0", "a", "b"}, "-j takes a whole number from 1 to 1024, not '0'"},
        {{"--jobs", "1025", "a", "b"}, "--jobs takes a whole number from 1 to 1024, not '1025'"},
        {{"-j", "two", "a", "b"}, "not 'two'"},
        {{"a", "b", "-j"}, "-j needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"-o", "", "a"}, "-o takes a folder, not ''"},
        {{"-o", "dir"}, "name one or more INPUT files for -o"},
        {{"--output-dir", "dir", "--"}, "name one or more INPUT files for -o"},
        {{"-o", "dir", "--format", "gif", "a"}, "--format takes png, jpeg, bmp, tiff or webp, not 'gif'"},
        {{"-o", "dir", "--format", "PNG", "a"}, "not 'PNG'"},
        {{"--format", "png", "a", "b"}, "--format is for OUTPUT '-' and the batch forms (-o DIR, --beside)"},
        {{"--format", "png", "-", "b.png"}, "--format is for OUTPUT '-'"},
        {{"a", "-"}, "OUTPUT '-' (standard output) needs --format png, jpeg, bmp, tiff or webp"},
        {{"-", "-"}, "OUTPUT '-' (standard output) needs --format"},
        {{"--format", "gif", "a", "-"}, "--format takes png, jpeg, bmp, tiff or webp, not 'gif'"},
        {{"--format", "JPG", "a", "-"}, "not 'JPG'"},
        {{"-o", "dir", "-"}, "INPUT '-' (standard input) is for the one-file form: INPUT OUTPUT"},
        {{"--beside", "a.png", "-"}, "INPUT '-' (standard input) is for the one-file form"},
        {{"--max-input-bytes", "0", "a", "b"}, "--max-input-bytes takes a whole number of at least 1, not '0'"},
        // Values joined to their option.
        {{"--quality=0", "a", "b"}, "--quality takes a whole number from 1 to 100, not '0'"},
        {{"--quality=", "a", "b"}, "--quality takes a whole number from 1 to 100, not ''"},
        {{"-j0", "a", "b"}, "-j takes a whole number from 1 to 1024, not '0'"},
        {{"-jx", "a", "b"}, "-j takes a whole number from 1 to 1024, not 'x'"},
        {{"--jobs=", "a", "b"}, "--jobs takes a whole number from 1 to 1024, not ''"},
        {{"--quiet=yes", "a", "b"}, "--quiet takes no value"},
        {{"--progressive=", "a", "b"}, "--progressive takes no value"},
        {{"--bogus=1", "a", "b"}, "unknown option '--bogus=1'"},
        {{"-vq", "a", "b"}, "unknown option '-vq'"},  // flags are not bundled
        {{"-qa", "b"}, "unknown option '-qa'"},
        {{"--beside"}, "name one or more INPUT files or folders for --beside"},
        {{"--json", "--format", "png", "a.png", "-"}, "--json writes to standard output"},
        {{"--beside", "-o", "dir", "a"}, "--beside and -o both say where outputs go"},
        {{"--beside", "--overwrite", "a"}, "--beside never replaces a file"},
        {{"--no-pause", "--beside", "a"}, "unknown option '--no-pause'"},
        {{"--overwrite", "a", "b"}, "--overwrite is for the batch form (-o DIR)"},
    };
    // Options and error are new for each row, so a reason left by one row cannot satisfy the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ToolOptions o;
        Message error;
        EXPECT_FALSE(ParseToolOptions(c.args, ToolKind::Native, o, error));
        // A search, not a comparison, because the rows hold pieces. An empty error fails too, as
        // no piece is empty.
        EXPECT_NE(Render(error, Language::English).find(c.reason), std::string::npos) << error;
        // In Japanese, nothing but the option and its value stays English.
        EXPECT_EQ(EnglishLeft(Render(error, Language::Japanese), c.args), "") << Render(error, Language::Japanese);
    }
    // A choice's words are alternatives in either language.
    ToolOptions o;
    Message error;
    // The loop above only looks for English left in the Japanese text. This compares a whole
    // sentence, to show that the choices are joined with "・" where English has commas and "or".
    EXPECT_FALSE(ParseToolOptions({"--subsampling", "411", "a", "b"}, ToolKind::Native, o, error));
    EXPECT_EQ(Render(error, Language::Japanese), "--subsampling には 444・422・420・440 のどれかを指定します（'411' は使えません）");
}

// Every spelling of a value: following its option, joined with "=", joined
// to a short option; --format by any name or extension of a format; "-" as
// a file name.
TEST(ToolOptions, JoinedValuesFormatWordsAndStandardStreams) {
    // Each row gives the values expected after the parse, defaults included: jobs 0, quality 92,
    // format Unknown. An option that disturbs a neighbour's field therefore fails as well.
    const struct {
        std::vector<std::string> args;
        int jobs, quality;
        FileFormat format;
        // Both names are empty in the rows with an output folder, where the file name goes to
        // inputs instead.
        const char* input;
        const char* output;
        // A value may itself hold "=": "--output-dir=d=e" is split at the first one only and gives
        // the folder "d=e".
        const char* outputDir;
        uint64_t maxInputBytes;
    } cases[] = {
        {{"--quality=80", "a", "b"}, 0, 80, FileFormat::Unknown, "a", "b", "", kDefaultMaxInputBytes},
        {{"-j4", "a", "b"}, 4, 92, FileFormat::Unknown, "a", "b", "", kDefaultMaxInputBytes},
        {{"-j", "4", "a", "b"}, 4, 92, FileFormat::Unknown, "a", "b", "", kDefaultMaxInputBytes},
        {{"--jobs=16", "a", "--quality", "7", "b"}, 16, 7, FileFormat::Unknown, "a", "b", "", kDefaultMaxInputBytes},
        {{"--format", "jpg", "a", "-"}, 0, 92, FileFormat::Jpeg, "a", "-", "", kDefaultMaxInputBytes},
        {{"--format=jpe", "a", "-"}, 0, 92, FileFormat::Jpeg, "a", "-", "", kDefaultMaxInputBytes},
        {{"--format=jpeg", "-", "-"}, 0, 92, FileFormat::Jpeg, "-", "-", "", kDefaultMaxInputBytes},
        {{"--format", "dib", "a", "-"}, 0, 92, FileFormat::Bmp, "a", "-", "", kDefaultMaxInputBytes},
        {{"--format", "png", "-j2", "-", "-"}, 2, 92, FileFormat::Png, "-", "-", "", kDefaultMaxInputBytes},
        {{"-", "out.png", "--max-input-bytes=5"}, 0, 92, FileFormat::Unknown, "-", "out.png", "", 5},
        {{"--", "-", "-x.png"}, 0, 92, FileFormat::Unknown, "-", "-x.png", "", kDefaultMaxInputBytes},
        {{"-odir", "--format=jpg", "a"}, 0, 92, FileFormat::Jpeg, "", "", "dir", kDefaultMaxInputBytes},
        {{"--output-dir=d=e", "a"}, 0, 92, FileFormat::Unknown, "", "", "d=e", kDefaultMaxInputBytes},
    };
    for (const auto& c : cases) {
        // The rows have no label, so the arguments themselves name the failing one.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ToolOptions o;
        Message error;
        // A failed parse ends the whole test here, since the checks below would read fields that
        // no successful parse had filled.
        ASSERT_TRUE(ParseToolOptions(c.args, ToolKind::Native, o, error)) << error;
        EXPECT_EQ(o.jobs, c.jobs);
        EXPECT_EQ(o.encode.jpegQuality, c.quality);
        EXPECT_EQ(o.format, c.format);
        EXPECT_EQ(o.input, c.input);
        EXPECT_EQ(o.output, c.output);
        EXPECT_EQ(o.outputDir, c.outputDir);
        EXPECT_EQ(o.maxInputBytes, c.maxInputBytes);
    }
    // filterhost's own options take joined values too.
    ToolOptions o;
    Message error;
    // The joined form has to work for the rows that only one tool knows, too. Native calls
    // --module an unknown option.
    ASSERT_TRUE(ParseToolOptions({"--module=m.dll", "a", "b"}, ToolKind::ModuleHost, o, error)) << error;
    EXPECT_EQ(o.module, "m.dll");
}

// A bad command line is said in two lines: the problem, and where the
// whole usage is.
TEST(ToolOptions, UsageErrorIsTwoLines) {
    // The tool's name is passed in and appears in both lines, so the hint always points to the
    // program that was run.
    EXPECT_EQ(UsageError("lmfocus", Msg("usage-unknown-option", {{"option", "--x"}})),
              "lmfocus: unknown option '--x'\ntry 'lmfocus --help'\n");
    EXPECT_EQ(UsageError("filterhost", Msg("usage-two-files")),
              "filterhost: name an INPUT and an OUTPUT file\ntry 'filterhost --help'\n");
}

TEST(ToolOptions, ModuleHostTakesModuleAndOptions) {
    ToolOptions o;
    Message error;
    // --module is an addition to the one-file form, so the two names are still required and
    // showOptions stays false.
    ASSERT_TRUE(ParseToolOptions({"--module", "m.dll", "a.png", "b.png"}, ToolKind::ModuleHost, o, error));
    EXPECT_EQ(o.module, "m.dll");
    EXPECT_FALSE(o.showOptions);
    // --options replaces the file names: the command line is complete without INPUT and OUTPUT,
    // and --module may still go with it.
    ASSERT_TRUE(ParseToolOptions({"--options", "C:\\dir", "--module", "m.dll"}, ToolKind::ModuleHost, o, error));
    EXPECT_TRUE(o.showOptions);
    EXPECT_EQ(o.optionsDir, "C:\\dir");
    // With one name, the reason is that --options takes none, not that an OUTPUT is missing.
    EXPECT_FALSE(ParseToolOptions({"--options", "dir", "a.png"}, ToolKind::ModuleHost, o, error));
    EXPECT_EQ(Render(error, Language::English), "--options takes no INPUT or OUTPUT");
    EXPECT_FALSE(ParseToolOptions({"a.png", "b.png", "--module"}, ToolKind::ModuleHost, o, error));
    EXPECT_EQ(Render(error, Language::English), "--module needs a value");

    const std::string usage = ToolUsage("filterhost", ToolKind::ModuleHost);
    // rfind with position 0 can match only at the very start, so this checks that the usage begins
    // with the line.
    EXPECT_EQ(usage.rfind("usage: filterhost [--module DLL] [options] INPUT OUTPUT\n", 0), 0u);
    EXPECT_NE(usage.find("--options DIR"), std::string::npos);
    EXPECT_EQ(ToolUsage("lmfocus", ToolKind::Native).find("--module"), std::string::npos);
}

TEST(ProgressBar, DrawsChangesOnlyAndEndsOnTheClosingMessage) {
    // One bar runs through the whole test and remembers what it last drew. The expected strings
    // depend on the order of the calls, and an empty string means there is nothing to write.
    ProgressBar bar;
    // The carriage return goes back to the start of the line, so each drawing covers the one
    // before. No newline comes until the bar is closed.
    EXPECT_EQ(ProgressUpdate(bar, 3, 0), "\r[--------------------]   0%");
    EXPECT_EQ(ProgressUpdate(bar, 3, 0), "");                 // no change
    EXPECT_EQ(ProgressUpdate(bar, 7, 50), "");                // not a progress code
    EXPECT_EQ(ProgressUpdate(bar, 3, 999), "\r[####################] 100%");  // clamped
    // The bar may go backwards, here from 100 to 0: a lower value is a change like any other.
    EXPECT_EQ(ProgressUpdate(bar, 3, -5), "\r[--------------------]   0%");
    // Twenty cells stand for 100%, so 71% is 14.2 cells, drawn as 14 filled and 6 empty.
    EXPECT_EQ(ProgressUpdate(bar, 3, 71), "\r[##############------]  71%");
    // Closing fills the bar from wherever it stood, here 71%, and ends the line so that later
    // output starts on its own.
    EXPECT_EQ(ProgressUpdate(bar, 0, 0), "\r[####################] 100%\n");
    EXPECT_EQ(ProgressUpdate(bar, 0, 0), "");                 // closed once
    // A closed bar stays closed: a new percentage draws nothing.
    EXPECT_EQ(ProgressUpdate(bar, 3, 10), "");
}

TEST(ToolOptions, JobsAndTheBatchForm) {
    ToolOptions o;
    Message error;
    // Both ends of the accepted range, 1 and 1024, and a repeated option.
    const struct {
        std::vector<std::string> args;
        int jobs;
    } jobs[] = {
        {{"-j", "1", "a", "b"}, 1},
        {{"a", "--jobs", "1024", "b"}, 1024},
        {{"-j", "3", "-j", "5", "a", "b"}, 5},  // the last one counts
    };
    for (const auto& c : jobs) {
        ASSERT_TRUE(ParseToolOptions(c.args, ToolKind::Native, o, error)) << error;
        EXPECT_EQ(o.jobs, c.jobs);
        // A count that was given is used as it is, without a cap at the number of processors: 1024
        // stays 1024.
        EXPECT_EQ(ResolvedJobs(o), c.jobs);
        EXPECT_EQ(o.input, "a");
        EXPECT_EQ(o.output, "b");
        EXPECT_TRUE(o.outputDir.empty());
    }

    // -o takes one INPUT or many, anywhere among the options.
    ASSERT_TRUE(ParseToolOptions({"a.png", "-o", "out", "b.jpg", "--format", "jpeg", "--overwrite",
                                  "c.bmp", "--quality", "70", "--", "-d.png"},
                                 ToolKind::Native, o, error))
        << error;
    EXPECT_EQ(o.outputDir, "out");
    // Typed order is kept across the options in between, and "--" lets in a name that begins with
    // a dash.
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.png", "b.jpg", "c.bmp", "-d.png"}));
    // The loop above left "a" and "b" in these fields, so a batch parse has to clear them.
    EXPECT_TRUE(o.input.empty());
    EXPECT_TRUE(o.output.empty());
    EXPECT_EQ(o.format, FileFormat::Jpeg);
    EXPECT_TRUE(o.overwrite);
    EXPECT_EQ(o.encode.jpegQuality, 70);

    const struct {
        const char* name;
        FileFormat format;
    } formats[] = {{"png", FileFormat::Png}, {"jpeg", FileFormat::Jpeg}, {"bmp", FileFormat::Bmp}};
    for (const auto& f : formats) {
        ASSERT_TRUE(ParseToolOptions({"--output-dir", "d", "--format", f.name, "one.png"}, ToolKind::Native, o,
                                     error))
            << error;
        EXPECT_EQ(o.format, f.format);
        // Comparing the whole list also shows that inputs are replaced at each parse and do not
        // pile up.
        EXPECT_EQ(o.inputs, (std::vector<std::string>{"one.png"}));
        // The batch parse before this loop had --overwrite, which must not carry over.
        EXPECT_FALSE(o.overwrite);
    }

    // The children's hidden flag, in the classic form.
    ASSERT_TRUE(ParseToolOptions({"--no-replace", "a", "b"}, ToolKind::Native, o, error)) << error;
    EXPECT_TRUE(o.noReplace);

    // filterhost: -o with --options is refused, with --module it is a batch.
    EXPECT_FALSE(ParseToolOptions({"--options", "dir", "-o", "out"}, ToolKind::ModuleHost, o, error));
    // The same words as for a file name given with --options: an output folder counts as naming an
    // OUTPUT.
    EXPECT_EQ(Render(error, Language::English), "--options takes no INPUT or OUTPUT");
    ASSERT_TRUE(ParseToolOptions({"--module", "m.dll", "-o", "out", "a.png"}, ToolKind::ModuleHost, o, error));
    EXPECT_EQ(o.module, "m.dll");
    EXPECT_EQ(o.outputDir, "out");

    for (ToolKind kind : {ToolKind::Native, ToolKind::ModuleHost}) {
        const std::string usage = ToolUsage("tool", kind);
        // Pieces of the usage that both tools must show. They are searched for as substrings, so
        // "--format png|jpeg|bmp" still matches when more formats follow.
        for (const char* part : {"-o DIR INPUT...", "-j N, --jobs N", "--format png|jpeg|bmp", "--overwrite",
                                 "8  some files of a batch failed"}) {
            EXPECT_NE(usage.find(part), std::string::npos) << part;
        }
        EXPECT_EQ(usage.find("--no-replace"), std::string::npos);  // hidden
    }
}

// The table's own faults: two rows that share a spelling, a row the usage
// does not show (or shows to the wrong tool), a choice whose word the parser
// refuses, a range the parser does not keep.
TEST(OptionTable, EveryRowIsShownAndParsedAsItSays) {
    // Gathers long and short spellings of all rows in one list, so a short name is also checked
    // against the long ones.
    std::vector<std::string> spellings;
    for (const OptionRow& row : OptionTable()) {
        SCOPED_TRACE(row.name);
        for (const char* spelling : {row.name, row.shortName}) {
            // A row without a short name has a null pointer there.
            if (spelling == nullptr) continue;
            for (const std::string& earlier : spellings) EXPECT_NE(earlier, spelling);
            spellings.push_back(spelling);
            // Pointers are compared, so the lookup must return this very row. ModuleHost knows
            // every row, while Native gets null for those flagged kModuleHost.
            EXPECT_EQ(FindOption(spelling, ToolKind::ModuleHost), &row);
            EXPECT_EQ(FindOption(spelling, ToolKind::Native), row.Has(kModuleHost) ? nullptr : &row);
        }
        for (ToolKind kind : {ToolKind::Native, ToolKind::ModuleHost}) {
            const std::string usage = ToolUsage("tool", kind);
            // An empty help text keeps a row out of the usage of both tools; the flag keeps it out
            // of Native's only.
            const bool shown = row.help[0] != '\0' && (kind == ToolKind::ModuleHost || !row.Has(kModuleHost));
            // The two spaces tie the match to the start of a usage row, so that a mention of the
            // option inside another row's text does not count. Rows flagged kShortShown are listed
            // by their short name. The check works both ways: a row not meant to be shown must be
            // absent.
            EXPECT_EQ(usage.find(std::string("  ") + (row.Has(kShortShown) ? row.shortName : row.name)) != std::string::npos,
                      shown);
            if (shown) {
                // The help field is a message id, not text. Only the first line of its English is
                // looked for, so the layout of further lines is not tested here; without a
                // newline, substr takes the whole text.
                const std::string help = Render(Msg(row.help), Language::English);
                EXPECT_NE(usage.find(help.substr(0, help.find('\n'))), std::string::npos) << help;
            }
        }

        ToolOptions o;
        Message error;
        if (row.value == OptionValue::Choice) {
            // The value name shown in the usage doubles as the list of words to try, so the usage
            // cannot offer a word that the parser refuses.
            std::string words = row.valueName;
            for (size_t start = 0; start <= words.size();) {
                // After the last word find gives npos, which min turns into the length. For
                // "444|422|420|440", 15 characters long, the words start at 0, 4, 8 and 12; the
                // next start is 16, which ends the loop.
                const size_t bar = std::min(words.find('|', start), words.size());
                const std::string word = words.substr(start, bar - start);
                // The batch form is used because --format is refused with two plain file names.
                // Parsing as Native means each choice row has to be one that Native knows.
                EXPECT_TRUE(ParseToolOptions({"-o", "d", row.name, word, "in"}, ToolKind::Native, o, error))
                    << word << ": " << error;
                start = bar + 1;
            }
        }
        if (row.value == OptionValue::Number) {
            // The ends of the range must be accepted and their outer neighbours refused: for
            // --jobs, 1 and 1024 pass while 0 and 1025 fail.
            for (uint64_t inside : {row.lo, row.hi}) {
                EXPECT_TRUE(ParseToolOptions({row.name, std::to_string(inside), "a", "b"}, ToolKind::Native, o, error))
                    << inside << ": " << error;
            }
            // With a lower end of 0, subtracting 1 would wrap round to the largest uint64_t.
            if (row.lo > 0) {
                EXPECT_FALSE(ParseToolOptions({row.name, std::to_string(row.lo - 1), "a", "b"}, ToolKind::Native, o,
                                              error));
                // The reason has to begin with the option's name, which shows that the value was
                // refused and not something else on the command line.
                EXPECT_EQ(Render(error, Language::English).rfind(std::string(row.name) + " takes a whole number", 0), 0u) << error;
            }
            // Adding 1 to UINT64_MAX would wrap to 0. The table of bad command lines covers that
            // case with the number written out as text.
            if (row.hi < UINT64_MAX) {
                EXPECT_FALSE(ParseToolOptions({row.name, std::to_string(row.hi + 1), "a", "b"}, ToolKind::Native, o,
                                              error));
            }
        }
    }
}

TEST(ProgressBar, BatchLineCountsFilesFailuresAndRate) {
    const struct {
        // Failed files are part of done: the second row has one file finished and that one failed.
        size_t done, total, failed;
        // The rate is done divided by seconds, failures included: 2 files in 2.0 s give 1.0, and 3
        // in 5.0 s give 0.6. The bar fills 20 * done / total cells, so 250 of 1000 gives 5.
        double seconds;
        const char* text;
    } cases[] = {
        {0, 4, 0, 0.0, "[--------------------] 0/4 files, 0 failed"},
        {1, 4, 1, 0.5, "[#####---------------] 1/4 files, 1 failed"},  // no rate in the first second
        {2, 4, 1, 2.0, "[##########----------] 2/4 files, 1 failed, 1.0 files/s"},
        {3, 3, 0, 5.0, "[####################] 3/3 files, 0 failed, 0.6 files/s"},
        {250, 1000, 7, 10.0, "[#####---------------] 250/1000 files, 7 failed, 25.0 files/s"},
    };
    // The text has no carriage return or newline of its own, unlike what ProgressUpdate gives.
    for (const auto& c : cases) EXPECT_EQ(BatchProgressText(c.done, c.total, c.failed, c.seconds), c.text);
    // The numbers follow the same rules in Japanese: 5 of 20 fills 5 cells, and 5 files in 2.0 s
    // make 2.5 a second.
    EXPECT_EQ(BatchProgressText(5, 20, 1, 2.0, Language::Japanese),
              "[#####---------------] 5/20 ファイル、失敗 1、2.5 ファイル/秒");
    // Half a second in, the rate is left out here too, along with the comma before it.
    EXPECT_EQ(BatchProgressText(1, 4, 1, 0.5, Language::Japanese), "[#####---------------] 1/4 ファイル、失敗 1");
}

// The usage as --help prints it in Japanese: no English left, no line
// wider than 80 columns.
TEST(ToolOptions, JapaneseUsageHasNoEnglishLeftAndFitsEightyColumns) {
    // The language is a setting outside any object, which ToolUsageSaid reads as it takes no
    // language argument. It is switched back at the end so that later tests see English. The
    // checks in between are EXPECTs, which do not leave the test early and skip that.
    SpeakJapanese(true);
    for (ToolKind kind : {ToolKind::Native, ToolKind::ModuleHost}) {
        const std::string usage = ToolUsageSaid("filterhost", kind);
        // The Japanese heading for the exit codes shows that the switch took effect.
        EXPECT_NE(usage.find("終了コード:"), std::string::npos) << usage;
        size_t start = 0;
        while (start < usage.size()) {
            const size_t end = usage.find('\n', start);
            const std::string line = usage.substr(start, end - start);
            // "[options]" from the usage line is the one English word let through.
            EXPECT_EQ(EnglishLeft(line, {"[options]"}), "") << line;
            // Columns, not bytes or characters: a wide character counts two, so a line of nothing
            // else holds at most 40.
            EXPECT_LE(DisplayColumns(line), 80u) << line;
            start = end + 1;
        }
    }
    SpeakJapanese(false);
}

}  // namespace
