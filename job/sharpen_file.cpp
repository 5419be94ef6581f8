// One file through the filter: checks, decoder, temporary output, the
// streaming run, and the final rename (steps in sharpen_file.h).
#include "job/sharpen_file.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "os/console.h"
#include "job/exit_codes.h"
#include "os/file_access.h"
#include "os/paths.h"
#include "os/std_streams.h"
#include "job/input_file.h"
#include "job/jpeg_choice.h"
#include "job/output_write_back.h"
#include "job/progress_bar.h"
#include "job/stream_host.h"

namespace {

// What one job holds open; whatever is left when it ends is closed, and the
// temporary file removed, so an early return can never leave either behind.
// `report` is the file's outcome record as it grows.
struct Job {
    std::string tool;
    bool verbose = false;
    bool toStandardOutput = false;  // OUTPUT "-": written straight, no temporary file
    bool sayOnError = false;        // stdout holds the image or the JSON line
    bool outputBegun = false;       // bytes may have gone to standard output
    std::FILE* input = nullptr;
    std::FILE* standardOutput = nullptr;
    TempFile temp;
    OutputWriteBack writeBack;  // of temp, while the encoder writes it
    std::unique_ptr<RowDecoder> decoder;
    std::unique_ptr<RowEncoder> encoder;
    FileFormat format = FileFormat::Unknown;
    std::string target;  // the file put in place at the end
    PathKind outputKind = PathKind::Missing;
    FileIdentity outputIdentity;
    FileIdentity inputIdentity;
    ImageHeader header;
    std::vector<Message> openNotices;     // the decoder's at open
    std::vector<Message> encoderNotices;  // the encoder's at open
    FileReport report;
    bool readerGone = false;  // a reader that closed the pipe early (| head)

    ~Job() {
        encoder.reset();
        decoder.reset();
        StopOutputWriteBack(writeBack);
        if (input != nullptr) std::fclose(input);
        if (standardOutput != nullptr) std::fclose(standardOutput);
        DiscardTempFile(temp);
    }

    // The file failed (or was skipped) for `reason`, about `about`: noted in
    // the record, said by SharpenFile once the job has ended.
    int Fail(int code, Subject about, Message reason, FileStatus status = FileStatus::Failed) {
        report.status = status;
        report.exitCode = code;
        report.about = about;
        report.reason = std::move(reason);
        // What went to a pipe cannot be taken back: the reader is told.
        report.partialOutput = outputBegun;
        // A reader that closed the pipe early wanted no more: the run ends
        // with its exit code and, unless -v, in silence, as command-line
        // tools do.
        readerGone = toStandardOutput && outputBegun && OutReaderGone();
        return code;
    }

    // An informational line, with -v only: on stdout, or on stderr when
    // stdout carries the image or the JSON line.
    void Say(const std::string& line) const {
        if (!verbose) return;
        if (sayOnError) {
            PrintErrRendered(line + "\n");
        } else {
            PrintOutRendered(line + "\n");
        }
    }

    std::string InputName() const { return ShownInput(report.input, UserLanguage()); }
    std::string OutputName() const { return ShownOutput(report.output, UserLanguage()); }
};

// Each notice once, in order, "TOOL: FILE: notice".
void PrintNotices(const std::string& tool, const std::string& file, const std::vector<Message>& notices) {
    for (size_t i = 0; i < notices.size(); ++i) {
        bool said = false;
        for (size_t j = 0; j < i && !said; ++j) said = notices[j] == notices[i];
        if (!said) PrintErrRendered(tool + ": " + file + ": " + Render(Msg("input-notice", {Nested("codec", notices[i])})) + "\n");
    }
}

// 1. The output, before anything is decoded: standard output as it is
//    (never a terminal), or a file through a temporary one beside it.
int PrepareOutput(Job& job, const ToolOptions& options) {
    Message why;
    job.format = job.toStandardOutput ? options.format : FormatOfExtension(options.output);
    if (job.format == FileFormat::Unknown) {
        // A folder as OUTPUT (in.jpg out/) is the batch form's, -o.
        FileIdentity folderIdentity;
        const std::string& out = options.output;
        if (!job.toStandardOutput && !out.empty() &&
            (IsPathSeparator(out.back()) || InspectPath(out, folderIdentity) == PathKind::Folder)) {
            return job.Fail(kExitOutput, Subject::Output, Msg("output-folder-use-o", {{"folder", out}}));
        }
        return job.Fail(kExitOutput, Subject::Output, Msg("output-unknown-format", {Either("extensions", UsualExtensionWords())}));
    }
    if (job.toStandardOutput) {
        if (OutIsTerminal()) {
            return job.Fail(kExitOutput, Subject::None,
                            Msg("output-terminal", {{"extension", UsualExtension(job.format).substr(1)}}));
        }
        if (!OpenStandardOutput(job.standardOutput, why)) {
            return job.Fail(kExitOutput, Subject::Output, Msg("output-unwritable", {Nested("why", why)}));
        }
        return kExitOk;
    }
    job.target = WriteTarget(options.output);
    job.outputKind = InspectPath(job.target, job.outputIdentity);
    if (job.outputKind == PathKind::Folder) return job.Fail(kExitOutput, Subject::Output, Msg("output-folder"));
    if (options.noReplace && job.outputKind == PathKind::File) {
        return job.Fail(kExitOutput, Subject::Output, Msg("output-exists"), FileStatus::Skipped);
    }
    // Not even --overwrite replaces a read-only file (looked at again
    // before the final rename).
    if (job.outputKind == PathKind::File && IsReadOnly(job.target)) {
        return job.Fail(kExitOutput, Subject::Output, Msg("output-read-only"));
    }
    if (!CreateTempFile(job.target, job.temp, why)) {
        return job.Fail(kExitOutput, Subject::Output, Msg("output-no-temporary", {Nested("why", why)}));
    }
    return kExitOk;
}

// 2. The input and its decoder (a pipe copied to a file first), and the
//    size the filter can take.
int PrepareInput(Job& job, const ToolOptions& options, const std::vector<Codec>& codecs) {
    Message error;
    const InputResult opened = OpenInput(options.input, options.maxInputBytes, job.input, job.inputIdentity, error);
    if (opened == InputResult::TooLarge) return job.Fail(kExitInputFormat, Subject::Input, error);
    if (opened != InputResult::Ok) return job.Fail(kExitInputMissing, Subject::Input, error);
    DecodeLimits limits;
    limits.maxPixels = options.maxPixels;
    limits.maxWidth = kMaxFilterWidth;
    limits.failOn = options.failOn;
    limits.threads = ResolvedJobs(options);
    OpenedDecoder decoded = OpenDecoder(job.input, limits, codecs);
    if (decoded.decoder == nullptr) {
        return job.Fail(kExitInputFormat, Subject::Input, Msg("input-undecodable", {Nested("codec", decoded.error)}));
    }
    job.decoder = std::move(decoded.decoder);
    job.header = decoded.header;
    job.openNotices = decoded.notices;
    // The codecs check these too; the filter must never get a size it cannot take.
    const ImageHeader& header = job.header;
    const uint64_t pixels = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
    if (header.width > kMaxFilterWidth) {
        return job.Fail(kExitInputFormat, Subject::Input,
                        Msg("input-too-wide", {{"width", std::to_string(header.width)},
                                               {"limit", std::to_string(kMaxFilterWidth)}}));
    }
    if (pixels > options.maxPixels) {
        return job.Fail(kExitInputFormat, Subject::Input,
                        Msg("input-too-many-pixels", {{"pixels", std::to_string(pixels)},
                                                      {"limit", std::to_string(options.maxPixels)}}));
    }
    // Written over itself: safe, since the input is read to the end before
    // the rename replaces it.
    const bool sameFile = job.outputKind == PathKind::File && SameFile(job.inputIdentity, job.outputIdentity);
    job.Say(job.InputName() + ": " + Render(Msg("said-size", {{"width", std::to_string(header.width)},
                                                              {"height", std::to_string(header.height)}})));
    if (sameFile) job.Say(job.OutputName() + ": " + Render(Msg("said-same-file")));
    return kExitOk;
}

// 3. The encoder on the temporary file (or standard output). -j: two or
//    more threads overlap decoding, filter and encoding for images big
//    enough to gain (OverlapPays), and the encoder may compress on that
//    many; a JPEG input's quality, subsampling and progressive are kept
//    unless the options say otherwise (job/jpeg_choice.h). An image big
//    enough to overlap has its temporary file written back to the disk as
//    it grows (job/output_write_back.h); -j 1 keeps to one thread.
int PrepareEncoder(Job& job, const ToolOptions& options, const std::vector<Codec>& codecs) {
    const JpegChoice jpeg = ChooseJpeg(options, job.header);
    EncodeOptions encode = jpeg.encode;
    encode.threads = ResolvedJobs(options);
    // A lossy WebP is written at --quality when given, else at libwebp's own.
    encode.webpQuality = options.qualityGiven ? options.encode.jpegQuality : -1;
    encode.canGoBack = !job.toStandardOutput;  // written straight, perhaps to a pipe
    job.outputBegun = job.toStandardOutput;
    OpenedEncoder encoding = OpenEncoder(job.format, job.toStandardOutput ? job.standardOutput : job.temp.file,
                                         job.header, encode, codecs);
    if (encoding.encoder == nullptr) {
        return job.Fail(kExitOutput, Subject::Output, Msg("encoder-refused", {Nested("codec", encoding.error)}));
    }
    job.encoder = std::move(encoding.encoder);
    if (!job.toStandardOutput && OverlapPays(job.header, encode.threads)) {
        StartOutputWriteBack(job.writeBack, job.temp);
    }
    job.encoderNotices = encoding.notices;
    if (job.format == FileFormat::Jpeg) job.Say(job.OutputName() + ": " + Render(jpeg.said));
    return kExitOk;
}

// 4. The run, and its one failure record.
int RunStream(Job& job, const ToolOptions& options, const FilterRunner& runner) {
    const ImageHeader& header = job.header;
    StreamHost stream;
    int32_t ran = 0;
    if (stream.Begin(*job.decoder, *job.encoder, header, OverlapPays(header, ResolvedJobs(options)))) {
        StartProgress(!options.quiet && ErrIsTerminal());
        const ImageInfo info = {header.width, header.height};
        ran = runner.run(runner.context, &info, &g_streamStoreCell, &g_streamFetchCell);
        EndProgress();
    }
    const StreamResult result = stream.EndRun(ran);
    switch (result.failure) {
        case StreamFailure::None:
            return kExitOk;
        case StreamFailure::Decode:
            // The row being decoded is the first that is not whole.
            if (result.failedRow >= 0) job.report.firstBrokenRow = result.failedRow + 1;
            return job.Fail(kExitInputFormat, Subject::Input, Msg("input-undecodable", {Nested("codec", result.message)}));
        case StreamFailure::Encode:
            return job.Fail(kExitOutput, Subject::Output, Msg("output-codec-unwritable", {Nested("codec", result.message)}));
        case StreamFailure::Memory:
            return job.Fail(kExitFilterFailed, Subject::Input, Msg("rows-no-memory", {Nested("why", result.message)}));
        case StreamFailure::Order:
        case StreamFailure::RowsUnstored:
            return job.Fail(kExitFilterFailed, Subject::None,
                            Msg("filter-broke-contract", {Nested("why", result.message)}));
        case StreamFailure::FilterFailed:
            break;
    }
    return job.Fail(kExitFilterFailed, Subject::None,
                    Msg("filter-returned-0", {{"routine", runner.name}, {"width", std::to_string(header.width)}}));
}

// 5. Complete the file, then put it in place (standard output: flushed).
int Commit(Job& job, const ToolOptions& options) {
    Message unfinished;
    if (!job.encoder->Finish(unfinished)) {
        return job.Fail(kExitOutput, Subject::Output, Msg("output-codec-unwritable", {Nested("codec", unfinished)}));
    }
    job.encoder.reset();
    StopOutputWriteBack(job.writeBack);  // the file has all its bytes
    std::fclose(job.input);
    job.input = nullptr;
    if (job.toStandardOutput) {
        std::FILE* out = job.standardOutput;
        job.standardOutput = nullptr;
        Message unwritten;
        bool written = std::fflush(out) == 0 && std::ferror(out) == 0;
        if (!written) unwritten = ErrnoMessage(errno);
        if (std::fclose(out) != 0 && written) {
            written = false;
            unwritten = ErrnoMessage(errno);
        }
        if (written) return kExitOk;
        return job.Fail(kExitOutput, Subject::Output, Msg("output-unwritable", {Nested("why", unwritten)}));
    }
    Message uncommitted;
    const CommitResult committed = options.noReplace ? CommitNeverReplacing(job.temp, job.target, uncommitted)
                                                     : CommitReplacing(job.temp, job.target, uncommitted);
    switch (committed) {
        case CommitResult::Ok:
            return kExitOk;
        case CommitResult::Exists:
            return job.Fail(kExitOutput, Subject::Output, Msg("output-exists"), FileStatus::Skipped);
        case CommitResult::ReadOnly:
            return job.Fail(kExitOutput, Subject::Output, Msg("output-read-only"));
        case CommitResult::Failed:
            break;
    }
    return job.Fail(kExitOutput, Subject::Output, Msg("output-unwritable", {Nested("why", uncommitted)}));
}

int Sharpen(Job& job, const ToolOptions& options, const FilterRunner& runner, const std::vector<Codec>& codecs) {
    job.verbose = options.verbose && !options.quiet;
    job.toStandardOutput = options.output == kStandardStream;
    // Standard output holds the image, or with --json the JSON line alone:
    // informational lines then go to standard error.
    job.sayOnError = job.toStandardOutput || options.json;
    if (const int code = PrepareOutput(job, options)) return code;
    if (const int code = PrepareInput(job, options, codecs)) return code;
    if (const int code = PrepareEncoder(job, options, codecs)) return code;
    if (const int code = RunStream(job, options, runner)) return code;
    // What the decoder let pass, known once every row is read.
    const DecodeReport passed = job.decoder->Report();
    job.decoder.reset();
    if (const int code = Commit(job, options)) return code;

    // 6. The notices, now that the file is written, and the record.
    std::vector<Message> inputNotices = job.openNotices;
    inputNotices.insert(inputNotices.end(), passed.notices.begin(), passed.notices.end());
    PrintNotices(job.tool, job.InputName(), inputNotices);
    PrintNotices(job.tool, job.OutputName(), job.encoderNotices);
    job.report.status = FileStatus::Written;
    job.report.width = job.header.width;
    job.report.height = job.header.height;
    if (passed.firstDamagedRow >= 0) {
        job.report.status = FileStatus::Damaged;
        job.report.firstBrokenRow = passed.firstDamagedRow + 1;
        job.report.about = Subject::Input;
        job.report.reason = Msg("rows-filled", {{"row", std::to_string(job.report.firstBrokenRow)}});
    }
    job.Say(Render(Msg("said-wrote", {{"file", job.OutputName()}})));
    return kExitOk;
}

}  // namespace

int SharpenFile(const std::string& tool, const ToolOptions& options, const FilterRunner& runner,
                const std::vector<Codec>& codecs, FileReport* outcome) {
    const auto start = std::chrono::steady_clock::now();
    Job job;
    job.tool = tool;
    job.report.input = options.input;
    job.report.output = options.output;
    const int code = Sharpen(job, options, runner, codecs);
    FileReport& report = job.report;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options.record) {
        // A batch child: the record for the parent, which says the rest.
        PrintErrRendered(RecordLine(report));
    } else if (code != kExitOk && !(job.readerGone && !job.verbose)) {
        const std::string about = report.about == Subject::Input ? job.InputName() + ": " : "";
        PrintErrRendered(tool + ": " + about + SaidReason(report, UserLanguage()) + "\n");
    }
    if (options.json) PrintOutRendered(JsonLine(report));
    if (outcome != nullptr) *outcome = report;
    return code;
}
