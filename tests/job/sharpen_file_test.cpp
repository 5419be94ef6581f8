// The whole job for one file (job/sharpen_file.h) over stand-in codecs and
// the real filter: the output replaces the target only on success, every
// failure has its exit code and message and leaves the target as it was
// with no temporary file behind, input = output is recognised by identity
// and safe, --no-replace never replaces a file (not even one that appears
// during the run), and -j reaches the encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/run_filter.h"
#include "tests/support/fake_codecs.h"
#include "tests/support/files.h"
#include "tests/support/reference_sharpen.h"
#include "threads/threads.h"
#include "job/exit_codes.h"
#include "job/output_write_back.h"
#include "job/sharpen_file.h"

namespace {

namespace fs = std::filesystem;

// The unnamed first argument is ignored and RunFilter is given null in its place, so nothing a
// runner passes there reaches the filter in these tests.
int32_t RunNative(void*, const ImageInfo* image, RowProcCell store, RowProcCell fetch) {
    return RunFilter(nullptr, image, store, fetch);
}

// The two streams are kept apart because the tests check which one a message lands on: errors and
// notices on stderr, the size and "wrote" lines on stdout.
struct JobRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Both captures must start before the job and be ended by their Get calls, since gtest allows one
// active capture per stream. The fake codecs are steered through shared state, so a test sets
// their switches before calling this.
JobRun RunJob(const ToolOptions& options, const FilterRunner& runner) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    JobRun run;
    run.code = SharpenFile("tooltest", options, runner, FakeCodecTable());
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

// The name matters only for messages: the job quotes it when the filter returns 0, which is why
// the failure test swaps in "Fake" along with the function.
FilterRunner NativeRunner() {
    FilterRunner runner;
    runner.run = RunNative;
    runner.name = "RunFilter";
    return runner;
}

// Every other option keeps its default, so a test that needs a thread count, a pixel limit or
// noReplace has to fill in ToolOptions itself and call the other overload.
JobRun RunJob(const std::string& input, const std::string& output, bool verbose = false) {
    ToolOptions options;
    options.input = input;
    options.output = output;
    options.verbose = verbose;
    return RunJob(options, NativeRunner());
}

// The FK file the job must write for `source`.
std::vector<uint8_t> SharpenedFile(const Pixels& source) {
    // The expected file comes from the separate reference filter, not from RunFilter. The picture
    // is widened to RGB, filtered, then folded back into a copy of the source, so that whatever
    // the loop does not overwrite, alpha included, keeps its source value.
    const std::vector<uint8_t> rgb = RgbOf(source);
    const std::vector<uint8_t> sharp = ReferenceSharpen(rgb.data(), source.width, source.height);
    Pixels out = source;
    for (size_t i = 0; i < static_cast<size_t>(source.width) * source.height; ++i) {
        uint8_t* p = &out.data[i * out.channels];
        // With one or two channels a pixel has a single colour sample, taken from the first of its
        // three filtered ones. For pixel 4 of a two-channel picture, sharp[12] goes to data[8] and
        // data[9] stays as it was. With three or four channels three samples are copied and a
        // fourth is left alone.
        if (out.channels <= 2) {
            p[0] = sharp[3 * i];
        } else {
            std::copy(&sharp[3 * i], &sharp[3 * i] + 3, p);
        }
    }
    return FakeFileBytes(out);
}

// Put at the target before a run: finding these bytes again afterwards shows that the job did not
// replace it.
const std::vector<uint8_t> kOldTarget = {'o', 'l', 'd', '\n'};

// The fake codecs' switches outlive a single test, so they are reset on both sides of each one;
// otherwise a failure asked for here could hit the next test. The order of the members matters
// too: folder is initialised from scratch, so scratch must be declared first.
class SharpenFileTest : public testing::Test {
protected:
    void SetUp() override { ResetFakeCodecs(); }
    void TearDown() override { ResetFakeCodecs(); }
    const TempFolder scratch;
    const std::string folder = scratch.Path();
    std::string Path(const std::string& name) const { return JoinPath(folder, name); }
};

// Covers each channel count from 1 to 4, because grey and colour pictures, with and without alpha,
// take different paths in SharpenedFile.
TEST_F(SharpenFileTest, WritesTheSharpenedImageOverTheTarget) {
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        const Pixels source = TestPixels(11, 7, channels, 40u + channels);
        ASSERT_TRUE(WriteBytes(Path("in.png"), FakeFileBytes(source)));
        ASSERT_TRUE(WriteBytes(Path("out.png"), kOldTarget));
        // Success says nothing (no bar either: stderr is not a terminal
        // here); -v says the size and what was written.
        const JobRun run = RunJob(Path("in.png"), Path("out.png"));
        ASSERT_EQ(run.code, kExitOk) << run.err;
        EXPECT_EQ(ReadBytes(Path("out.png")), SharpenedFile(source));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        // Comparing the whole listing, not just looking for the output, is what shows that no
        // temporary file was left behind.
        EXPECT_EQ(Listing(folder), (std::set<std::string>{"in.png", "out.png"}));
        // The old bytes go back first; without this the second comparison would pass on the first
        // run's output even if the verbose run wrote nothing.
        ASSERT_TRUE(WriteBytes(Path("out.png"), kOldTarget));
        const JobRun verbose = RunJob(Path("in.png"), Path("out.png"), true);
        ASSERT_EQ(verbose.code, kExitOk) << verbose.err;
        EXPECT_EQ(ReadBytes(Path("out.png")), SharpenedFile(source));
        EXPECT_EQ(verbose.out, Path("in.png") + ": 11 x 7\nwrote " + Path("out.png") + "\n");
        EXPECT_EQ(verbose.err, "");
    }
}

// Touches neither callback, so the return value alone has to make the job fail.
int32_t ReturnsZero(void*, const ImageInfo*, RowProcCell, RowProcCell) { return 0; }

// Fetches and stores the first two rows only, and claims success.
int32_t StoresTwoRows(void*, const ImageInfo* image, RowProcCell store, RowProcCell fetch) {
    // One row of RGB, three bytes a pixel: 18 bytes for the picture of width 6. Both column bounds
    // are inclusive, hence width - 1 in the calls.
    std::vector<uint8_t> row(3 * static_cast<size_t>(image->width));
    for (int32_t y = 0; y < 2; ++y) {
        (*fetch)(y, 0, image->width - 1, row.data(), -1);
        (*store)(y, 0, image->width - 1, row.data(), -1);
    }
    // Claims success on purpose: the job can notice the gap only by counting the rows stored, and
    // reports 2 of 5 for the picture used below.
    return 1;
}

// Each table entry breaks one thing and then passes through the same checks: exit code, a single
// line on stderr, old target bytes, and a folder listing equal to the one taken before the run.
TEST_F(SharpenFileTest, FailuresLeaveTheTargetAsItWasAndNoTemporaryFile) {
    const Pixels picture = TestPixels(6, 5, 3, 9);
    const std::vector<uint8_t> good = FakeFileBytes(picture);
    Pixels wide;
    // One more than the widest width allowed, 76695820 against 76695819. No samples are supplied,
    // since the job is expected to refuse on the dimensions.
    wide.width = kMaxFilterWidth + 1;
    wide.height = 1;
    Pixels empty;
    empty.width = 0;
    empty.height = 3;
    ASSERT_TRUE(WriteBytes(Path("good.png"), good));
    // The picture has 5 rows of 6 * 3 = 18 bytes, 90 in all. Losing 40 leaves 50: two whole rows
    // and 14 bytes of a third, so the last good row, counted from 0, is row 1, as the expected
    // message says.
    ASSERT_TRUE(WriteBytes(Path("cut.png"), std::vector<uint8_t>(good.begin(), good.end() - 40)));
    ASSERT_TRUE(WriteBytes(Path("text.png"), {'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(WriteBytes(Path("wide.png"), FakeFileBytes(wide)));
    ASSERT_TRUE(WriteBytes(Path("empty.png"), FakeFileBytes(empty)));
    ASSERT_TRUE(MakeFolder(Path("folder.png")));

    // None means that the paths or the input's content cause the failure by themselves; the others
    // are applied in the switch further down.
    enum Setup { None, RefuseEncoder, FailWrite, FailFinish, FilterZero, FilterShort, MaxPixels };
    // Paths are relative to the scratch folder. The message is matched as a part of stderr, so
    // entries that end in a system error text stop at the colon, as that text differs between
    // platforms.
    const struct {
        const char* what;
        std::string input, output;
        Setup setup;
        int code;
        std::string message;
    } cases[] = {
        {"unknown output format", "good.png", "out.gif", None, kExitOutput,
         "out.gif: name a .png, .jpg, .bmp, .tif or .webp file"},
        {"output is a folder", "good.png", "folder.png", None, kExitOutput, "folder.png: it is a folder"},
        {"output folder missing", "good.png", JoinPath("none", "out.png"), None, kExitOutput,
         "out.png: cannot create a file in its folder: "},
        {"input missing", "none.png", "out.png", None, kExitInputMissing, "none.png: cannot open: "},
        {"input is a folder", "folder.png", "out.png", None, kExitInputMissing,
         "folder.png: cannot open: it is a folder"},
        {"input not decodable", "text.png", "out.png", None, kExitInputFormat, "text.png: not an FK file"},
        {"input truncated mid-way", "cut.png", "out.png", None, kExitInputFormat,
         "cut.png: truncated FK file after row 1"},
        {"width beyond the block rule", "wide.png", "out.png", None, kExitInputFormat,
         "wide.png: width 76695820 exceeds the limit 76695819"},
        {"zero width", "empty.png", "out.png", None, kExitInputFormat, "empty.png: the decoder gave no usable"},
        {"--max-pixels", "good.png", "out.png", MaxPixels, kExitInputFormat,
         "good.png: 30 pixels exceed the limit 29 (--max-pixels)"},
        {"encoder refuses", "good.png", "out.png", RefuseEncoder, kExitOutput,
         "out.png: width 6 exceeds the limit of the format"},
        {"write fails mid-way", "good.png", "out.png", FailWrite, kExitOutput,
         "out.png: cannot be written: No space left on device"},
        {"finish fails", "good.png", "out.png", FailFinish, kExitOutput,
         "out.png: cannot be written: Input/output error"},
        {"filter returns 0", "good.png", "out.png", FilterZero, kExitFilterFailed,
         "the filter failed (Fake returned 0)"},
        {"filter stores too few rows", "good.png", "out.png", FilterShort, kExitFilterFailed,
         "the filter failed: it stored 2 of 5 rows; nothing written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a switch from an earlier entry, such as failWriteAtRow, would still be on
        // and could fail a later one for the wrong reason.
        ResetFakeCodecs();
        const std::string output = Path(c.output);
        // Where the target is itself a folder, old bytes can neither be written to it nor read
        // back, so both steps are skipped and the listing check remains.
        const bool folderOutput = c.setup == None && c.output == "folder.png";
        if (!folderOutput) WriteBytes(output, kOldTarget);  // fails where its folder is missing
        // Taken after the old target is written, so the job must leave exactly this set of names.
        const std::set<std::string> before = Listing(folder);
        ToolOptions options;
        options.input = Path(c.input);
        options.output = output;
        FilterRunner runner = NativeRunner();
        // The fakes are changed through their shared state, the filter through the runner, and the
        // limit through the options: 6 * 5 = 30 pixels against 29.
        switch (c.setup) {
            case RefuseEncoder: FakeCodecs().refuseEncoder = true; break;
            case FailWrite: FakeCodecs().failWriteAtRow = 2; break;
            case FailFinish: FakeCodecs().failFinish = true; break;
            case FilterZero: runner.run = ReturnsZero; runner.name = "Fake"; break;
            case FilterShort: runner.run = StoresTwoRows; break;
            case MaxPixels: options.maxPixels = 29; break;
            case None: break;
        }
        const JobRun run = RunJob(options, runner);
        EXPECT_EQ(run.code, c.code);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It also rejects an empty stderr, which the newline check below would let through,
        // as npos equals 0 - 1 in size_t.
        EXPECT_EQ(run.err.rfind("tooltest: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The first newline must be the last character, which rules out both a second line and a
        // missing line end.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.out.find("wrote"), std::string::npos);
        // The target does not exist when its folder is missing. A target that the job had deleted
        // would skip this comparison as well, but the listing check then fails.
        if (!folderOutput && PathExists(output)) {
            EXPECT_EQ(ReadBytes(output), kOldTarget);
        }
        EXPECT_EQ(Listing(folder), before);
    }
}

// While rows are being written, the target is still the old file and the
// only new file is the temporary one beside it.
struct MidRunCheck {
    // Handed to the fake codecs as an untyped pointer, so it must stay alive until the run is
    // over. The tests fill in the first four fields; atRow must be below the picture's height, or
    // the check never happens.
    std::string folder;
    std::string target;
    std::vector<uint8_t> targetBefore;
    std::set<std::string> before;
    int32_t atRow = 3;
    bool checked = false;
};

// Runs inside the job, called by the fake encoder. An ASSERT here returns from this function only
// and the job goes on, so the test has to look at the recorded failures and at checked.
void CheckMidRun(int32_t row, void* context) {
    auto& check = *static_cast<MidRunCheck*>(context);
    if (row != check.atRow) return;
    // Set before the comparisons, so that a test can tell a check that ran from one that was never
    // reached.
    check.checked = true;
    EXPECT_EQ(ReadBytes(check.target), check.targetBefore);
    const std::set<std::string> now = Listing(check.folder);
    std::vector<std::string> added;
    // set_difference needs both ranges sorted, which std::set guarantees. Names present before the
    // run drop out and only new ones remain.
    std::set_difference(now.begin(), now.end(), check.before.begin(), check.before.end(),
                        std::back_inserter(added));
#ifdef _WIN32
    // The output is written under a hidden temporary name.
    ASSERT_EQ(added.size(), 1u);
    // Only the last path component counts, so a target spelled sub/../in.png still expects a
    // temporary name beginning with ".in.png.". The size assertion above makes added[0] valid.
    const std::string name = fs::u8path(check.target).filename().u8string();
    EXPECT_EQ(added[0].rfind("." + name + ".", 0), 0u) << added[0];
    EXPECT_EQ(added[0].substr(added[0].size() - 4), ".tmp");
#else
    // The output is an unnamed file (O_TMPFILE) until it is complete.
    EXPECT_EQ(added, std::vector<std::string>{});
#endif
}

TEST_F(SharpenFileTest, MidRunTheTargetIsUntouched) {
    const Pixels source = TestPixels(5, 9, 4, 3);
    ASSERT_TRUE(WriteBytes(Path("in.png"), FakeFileBytes(source)));
    ASSERT_TRUE(WriteBytes(Path("out.png"), kOldTarget));
    MidRunCheck check{folder, Path("out.png"), kOldTarget, Listing(folder)};
    FakeCodecs().onWrite = CheckMidRun;
    FakeCodecs().onWriteContext = &check;
    const JobRun run = RunJob(Path("in.png"), Path("out.png"));
    ASSERT_EQ(run.code, kExitOk) << run.err;
    // Without this the test would also pass if the callback had never been called at row 3.
    EXPECT_TRUE(check.checked);
    EXPECT_EQ(ReadBytes(Path("out.png")), SharpenedFile(source));
}

TEST_F(SharpenFileTest, InputAsOutputIsRecognisedByIdentityAndReplacedOnlyAtTheEnd) {
    const Pixels source = TestPixels(8, 6, 3, 21);
    const std::vector<uint8_t> original = FakeFileBytes(source);
    ASSERT_TRUE(MakeFolder(Path("sub")));
    // Only the first pair is equal as text. The other two reach the same file through a different
    // path or a second directory entry, so comparing the strings would miss them.
    const struct {
        const char* what;
        std::string input, output;
        bool hardLink;
    } cases[] = {
        {"same name", "in.png", "in.png", false},
        {"another spelling", "in.png", JoinPath(JoinPath("sub", ".."), "in.png"), false},
        {"hard link", "in.png", "link.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFakeCodecs();
        // Creating a hard link fails if the name is taken, so any leftover goes first; removing a
        // name that does not exist is no error.
        fs::remove(fs::u8path(Path("link.png")));
        // An earlier round has replaced in.png with its sharpened form, so the original is
        // restored before each one.
        ASSERT_TRUE(WriteBytes(Path(c.input), original));
        if (c.hardLink) fs::create_hard_link(fs::u8path(Path(c.input)), fs::u8path(Path(c.output)));
        // The target is the input here, so its old bytes are the original picture. The listing is
        // taken after the link is made, which keeps link.png from counting as a new file.
        MidRunCheck check{folder, Path(c.output), original, Listing(folder)};
        FakeCodecs().onWrite = CheckMidRun;
        FakeCodecs().onWriteContext = &check;
        const JobRun run = RunJob(Path(c.input), Path(c.output), true);
        ASSERT_EQ(run.code, kExitOk) << run.err;
        EXPECT_TRUE(check.checked);
        EXPECT_NE(run.out.find(Path(c.output) + ": the input itself"), std::string::npos) << run.out;
        EXPECT_EQ(ReadBytes(Path(c.output)), SharpenedFile(source));
        // A hard link's other name keeps the original: only the named one is replaced.
        EXPECT_EQ(ReadBytes(Path(c.input)), c.hardLink ? original : SharpenedFile(source));
    }
    // A different file of the same content is not the input.
    ResetFakeCodecs();
    ASSERT_TRUE(WriteBytes(Path("in.png"), original));
    ASSERT_TRUE(WriteBytes(Path("copy.png"), original));
    const JobRun run = RunJob(Path("in.png"), Path("copy.png"), true);
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out.find("the input itself"), std::string::npos) << run.out;
}

TEST_F(SharpenFileTest, NoticesGoToStderrEvenWhenQuiet) {
    ASSERT_TRUE(WriteBytes(Path("in.png"), FakeFileBytes(TestPixels(3, 3, 2, 1))));
    // Set once and not reset inside the loop, so the quiet and the verbose run get the same
    // notices.
    FakeCodecs().decoderNotices = {Word("16-bit samples reduced to 8 bits")};
    FakeCodecs().encoderNotices = {Word("alpha channel dropped: JPEG has none"), Word("EXIF dropped")};
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        ToolOptions options;
        options.input = Path("in.png");
        options.output = Path("out.jpg");
        options.quiet = quiet;
        options.verbose = !quiet;
        const JobRun run = RunJob(options, NativeRunner());
        ASSERT_EQ(run.code, kExitOk) << run.err;
        // Decoder notices carry the input's path and come first; encoder notices carry the
        // output's path and keep their order. The text is the same for both values of quiet.
        EXPECT_EQ(run.err, "tooltest: " + Path("in.png") + ": 16-bit samples reduced to 8 bits\n" +
                               "tooltest: " + Path("out.jpg") + ": alpha channel dropped: JPEG has none\n" +
                               "tooltest: " + Path("out.jpg") + ": EXIF dropped\n");
        EXPECT_EQ(run.out.empty(), quiet) << run.out;
    }
}

// Counts decoders opened and records the encoder's thread count, around the
// fake codecs.
int g_decodersOpened = 0;
// Plain globals, because the two opening functions take no context argument through which a test
// could pass its own counter.
int g_encoderThreads = 0;

// Counts before opening, so an attempt that fails is counted too.
OpenedDecoder CountingDecoder(std::FILE* file, const DecodeLimits& limits) {
    ++g_decodersOpened;
    return OpenFakeDecoder(file, limits);
}

OpenedEncoder RecordingEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options) {
    g_encoderThreads = options.threads;
    return OpenFakeEncoder(file, header, options);
}

// Clears both records first, so they describe the latest run only, and wraps the fake codecs with
// the two recording functions.
JobRun RunRecordedJob(const ToolOptions& options) {
    g_decodersOpened = 0;
    g_encoderThreads = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    JobRun run;
    run.code = SharpenFile("tooltest", options, NativeRunner(), FakeCodecTable(CountingDecoder, RecordingEncoder));
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

// A count of zero decoders shows that the refusal comes before any decoding, so no work is spent
// on a run that cannot deliver its output.
TEST_F(SharpenFileTest, NoReplaceRefusesAnExistingOutputBeforeDecoding) {
    const Pixels source = TestPixels(6, 4, 3, 5);
    ASSERT_TRUE(WriteBytes(Path("in.png"), FakeFileBytes(source)));
    ASSERT_TRUE(WriteBytes(Path("out.png"), kOldTarget));
    const std::set<std::string> before = Listing(folder);
    ToolOptions options;
    options.input = Path("in.png");
    options.output = Path("out.png");
    options.noReplace = true;
    JobRun run = RunRecordedJob(options);
    EXPECT_EQ(run.code, kExitOutput);
    EXPECT_EQ(run.err, "tooltest: " + Path("out.png") + ": exists; --overwrite replaces it\n");
    EXPECT_EQ(g_decodersOpened, 0);
    EXPECT_EQ(ReadBytes(Path("out.png")), kOldTarget);
    EXPECT_EQ(Listing(folder), before);

    // A missing output is written as usual.
    options.output = Path("new.png");
    run = RunRecordedJob(options);
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(ReadBytes(Path("new.png")), SharpenedFile(source));
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"in.png", "out.png", "new.png"}));
}

// Another program writes the output while the run is under way.
struct Appearing {
    std::string path;
    std::vector<uint8_t> bytes;
};

// The encoder's callback comes with a row number, and the file is made at row 2 of 6: after the
// job has started, but before it can put its output in place.
void MakeFileAtRow2(int32_t row, void* context) {
    const auto& appearing = *static_cast<Appearing*>(context);
    if (row == 2) {
        EXPECT_TRUE(WriteBytes(appearing.path, appearing.bytes));
    }
}

// The output is absent at the start, so a check made only then would let the run through; the file
// has to be noticed when the finished output is put in place.
TEST_F(SharpenFileTest, NoReplaceKeepsAFileThatAppearedDuringTheRun) {
    const Pixels source = TestPixels(7, 6, 4, 8);
    ASSERT_TRUE(WriteBytes(Path("in.png"), FakeFileBytes(source)));
    const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    for (bool noReplace : {true, false}) {
        SCOPED_TRACE(noReplace);
        ResetFakeCodecs();
        // The previous round leaves an out.png behind, and with it the file would no longer be one
        // that appears during the run.
        std::filesystem::remove(fs::u8path(Path("out.png")));
        Appearing appearing{Path("out.png"), theirs};
        FakeCodecs().onWrite = MakeFileAtRow2;
        FakeCodecs().onWriteContext = &appearing;
        ToolOptions options;
        options.input = Path("in.png");
        options.output = Path("out.png");
        options.noReplace = noReplace;
        options.verbose = true;
        const JobRun run = RunRecordedJob(options);
        if (noReplace) {
            EXPECT_EQ(run.code, kExitOutput);
            EXPECT_EQ(run.err, "tooltest: " + Path("out.png") + ": exists; --overwrite replaces it\n");
            EXPECT_EQ(ReadBytes(Path("out.png")), theirs);
        } else {  // the classic form replaces it, as it replaces any target
            EXPECT_EQ(run.code, kExitOk) << run.err;
            EXPECT_EQ(ReadBytes(Path("out.png")), SharpenedFile(source));
        }
        // "wrote" must appear exactly when the output was put in place, so a refused run may not
        // claim it.
        EXPECT_EQ(run.out.find("wrote") != std::string::npos, !noReplace) << run.out;
        EXPECT_EQ(Listing(folder), (std::set<std::string>{"in.png", "out.png"}));
    }
}

// A positive count is passed on unchanged, while 0 stands for the machine's processor count. The
// output must match the reference for each of them.
TEST_F(SharpenFileTest, JobsSetTheEncodersThreads) {
    const Pixels source = TestPixels(9, 5, 3, 12);
    ASSERT_TRUE(WriteBytes(Path("in.png"), FakeFileBytes(source)));
    const struct {
        int jobs;
        int threads;
    } cases[] = {{1, 1}, {2, 2}, {7, 7}, {0, ProcessorCount()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jobs);
        ToolOptions options;
        options.input = Path("in.png");
        options.output = Path("out.png");
        options.jobs = c.jobs;
        const JobRun run = RunRecordedJob(options);
        ASSERT_EQ(run.code, kExitOk) << run.err;
        EXPECT_EQ(g_encoderThreads, c.threads);
        // Overlapped or not, the same file.
        EXPECT_EQ(ReadBytes(Path("out.png")), SharpenedFile(source));
    }
}

// An image big enough to overlap has its temporary file written back while
// the rows are written (a thread beside the run): the file is the same as
// on one thread, and an encoder failure late in the run, after the early
// write-back has had its chance, still leaves the target as it was and no
// temporary file.
void PauseAtRow(int32_t row, void* context) {
    // The context points to the one row to pause at; at other rows the callback returns at once.
    if (row != *static_cast<int32_t*>(context)) return;
    Mutex mutex;
    Condition never;
    ScopedLock lock(mutex);
    // The condition is local and nobody can signal it, so the wait lasts until its time runs out.
    // That holds up the writing of rows while the write-back thread goes on polling.
    never.WaitFor(mutex, 3 * kWriteBackPollMs);
}

TEST_F(SharpenFileTest, WrittenBackWhileWrittenTheFileIsTheSameAndAFailureLeavesNothing) {
    const Pixels source = TestPixels(1500, 1200, 3, 27);
    ASSERT_TRUE(WriteBytes(Path("in.png"), FakeFileBytes(source)));
    // Guards the choice of the pause row. Row 1000 of 1200 is five sixths of the way in, and five
    // sixths of 1.25 steps is about 1.04, so at least one full step of bytes precedes the pause. A
    // larger kWriteBackStep fails here instead of quietly testing nothing.
    ASSERT_GT(FakeFileBytes(source).size(), kWriteBackStep + kWriteBackStep / 4);
    int32_t pauseRow = 1000;  // past the first step of bytes
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        ResetFakeCodecs();
        FakeCodecs().onWrite = PauseAtRow;
        FakeCodecs().onWriteContext = &pauseRow;
        // Must lie after the pause at row 1000, so that bytes may already have been sent to disk
        // early when the encoder fails.
        if (fails) FakeCodecs().failWriteAtRow = 1100;
        // The first round succeeds and replaces the target, so the old bytes must return before
        // the failing one.
        ASSERT_TRUE(WriteBytes(Path("out.png"), kOldTarget));
        ToolOptions options;
        options.input = Path("in.png");
        options.output = Path("out.png");
        // A fixed number above 1, so that the run does not depend on the processor count, as it
        // would with 0.
        options.jobs = 4;
        const JobRun run = RunJob(options, NativeRunner());
        EXPECT_EQ(run.code, fails ? kExitOutput : kExitOk) << run.err;
        EXPECT_EQ(ReadBytes(Path("out.png")), fails ? kOldTarget : SharpenedFile(source));
        EXPECT_EQ(Listing(folder), (std::set<std::string>{"in.png", "out.png"}));
    }
}

}  // namespace
