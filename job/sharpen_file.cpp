// One file through the filter: checks, decoder, temporary output, the
// streaming run, and the final rename (steps in sharpen_file.h).
#include "job/sharpen_file.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "os/console.h"
#include "job/exit_codes.h"
#include "job/file_report.h"
#include "os/file_access.h"
#include "os/paths.h"
#include "os/std_streams.h"
#include "job/input_file.h"
#include "job/jpeg_choice.h"
#include "job/progress_bar.h"
#include "job/stream_host.h"

namespace {

// What one job holds open; whatever is left when it ends is closed, and the
// temporary file removed, so an early return can never leave either behind.
struct Job {
    std::string tool;
    bool verbose = false;
    bool toStandardOutput = false;  // OUTPUT "-": written straight, no temporary file
    bool sayOnError = false;        // stdout holds the image or the JSON line
    bool outputBegun = false;       // bytes may have gone to standard output
    std::FILE* input = nullptr;
    std::FILE* standardOutput = nullptr;
    TempFile temp;
    std::unique_ptr<RowDecoder> decoder;
    std::unique_ptr<RowEncoder> encoder;
    std::string failure;   // the message of the failure, without the tool's name
    bool skipped = false;  // refused as existing (--no-replace)
    int32_t width = -1;    // the image's, once decoded
    int32_t height = -1;

    ~Job() {
        encoder.reset();
        decoder.reset();
        if (input != nullptr) std::fclose(input);
        if (standardOutput != nullptr) std::fclose(standardOutput);
        DiscardTempFile(temp);
    }

    int Fail(int code, const std::string& message) {
        failure = message;
        // A reader that closed the pipe early (| head) wanted no more: the
        // run ends with its exit code and, unless -v, in silence, as
        // command-line tools do.
        if (toStandardOutput && outputBegun && !verbose && OutReaderGone()) return code;
        // What went to a pipe cannot be taken back: the reader is told.
        const char* partial = outputBegun ? "; what standard output got is an incomplete image" : "";
        PrintErr(tool + ": " + message + partial + "\n");
        return code;
    }

    // An informational line, with -v only: on stdout, or on stderr when
    // stdout carries the image or the JSON line.
    void Say(const std::string& line) const {
        if (!verbose) return;
        if (sayOnError) {
            PrintErr(line + "\n");
        } else {
            PrintOut(line + "\n");
        }
    }
};

// The name messages give a file: "-" is said as the stream it stands for.
std::string Shown(const std::string& name, const char* stream) {
    return name == kStandardStream ? stream : name;
}

// Each notice once, in order.
void PrintNotices(const std::string& tool, const std::string& file,
                  const std::vector<std::string>& notices) {
    for (size_t i = 0; i < notices.size(); ++i) {
        bool said = false;
        for (size_t j = 0; j < i && !said; ++j) said = notices[j] == notices[i];
        if (!said) PrintErr(tool + ": " + file + ": " + notices[i] + "\n");
    }
}

int Sharpen(Job& job, const ToolOptions& options, const FilterRunner& runner,
            const std::vector<Codec>& codecs, SharpenOutcome* outcome) {
    const std::string& tool = job.tool;
    job.verbose = options.verbose && !options.quiet;
    job.toStandardOutput = options.output == kStandardStream;
    // Standard output holds the image, or with --json the JSON line alone:
    // informational lines then go to standard error.
    job.sayOnError = job.toStandardOutput || options.json;
    const std::string inputName = Shown(options.input, "standard input");
    const std::string outputName = Shown(options.output, "standard output");
    std::string error;

    // 1. The output, before anything is decoded: standard output as it is
    //    (never a terminal), or a file through a temporary one beside it.
    const FileFormat format = job.toStandardOutput ? options.format : FormatOfExtension(options.output);
    if (format == FileFormat::Unknown) {
        // A folder as OUTPUT (in.jpg out/) is the batch form's, -o.
        FileIdentity folderIdentity;
        const std::string& out = options.output;
        if (!job.toStandardOutput && !out.empty() &&
            (IsPathSeparator(out.back()) || InspectPath(out, folderIdentity) == PathKind::Folder)) {
            return job.Fail(kExitOutput, outputName + ": a folder; to write into it, give -o " + out);
        }
        return job.Fail(kExitOutput, outputName + ": name a " + UsualExtensionList() + " file");
    }
    const std::string target = job.toStandardOutput ? std::string() : WriteTarget(options.output);
    FileIdentity outputIdentity;
    const PathKind outputKind = job.toStandardOutput ? PathKind::Missing : InspectPath(target, outputIdentity);
    if (job.toStandardOutput) {
        if (OutIsTerminal()) {
            return job.Fail(kExitOutput, "OUTPUT '-': standard output is a terminal; redirect it to a file or a "
                                         "pipe (> out." + UsualExtension(format).substr(1) + ", | ...)");
        }
        if (!OpenStandardOutput(job.standardOutput, error)) {
            return job.Fail(kExitOutput, outputName + ": cannot be written: " + error);
        }
    } else {
        if (outputKind == PathKind::Folder) return job.Fail(kExitOutput, outputName + ": it is a folder");
        if (options.noReplace && outputKind == PathKind::File) {
            job.skipped = true;
            return job.Fail(kExitOutput, outputName + ": " + kExistsReason);
        }
        // Not even --overwrite replaces a read-only file (looked at again
        // before the final rename).
        if (outputKind == PathKind::File && IsReadOnly(target)) {
            return job.Fail(kExitOutput, outputName + ": " + kReadOnlyReason);
        }
        if (!CreateTempFile(target, job.temp, error)) {
            return job.Fail(kExitOutput, outputName + ": cannot create a file in its folder: " + error);
        }
    }

    // 2. The input and its decoder (a pipe copied to a file first).
    FileIdentity inputIdentity;
    const InputResult opened = OpenInput(options.input, options.maxInputBytes, job.input, inputIdentity, error);
    if (opened == InputResult::TooLarge) return job.Fail(kExitInputFormat, inputName + ": " + error);
    if (opened != InputResult::Ok) return job.Fail(kExitInputMissing, inputName + ": " + error);
    DecodeLimits limits;
    limits.maxPixels = options.maxPixels;
    limits.maxWidth = kMaxFilterWidth;
    limits.failOn = options.failOn;
    limits.threads = ResolvedJobs(options);
    OpenedDecoder decoded = OpenDecoder(job.input, limits, codecs);
    if (decoded.decoder == nullptr) return job.Fail(kExitInputFormat, inputName + ": " + decoded.error);
    job.decoder = std::move(decoded.decoder);
    const ImageHeader& header = decoded.header;
    job.width = header.width;
    job.height = header.height;
    // The codecs check these too; the filter must never get a size it cannot take.
    const uint64_t pixels = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
    if (header.width > kMaxFilterWidth) {
        return job.Fail(kExitInputFormat, inputName + ": width " + std::to_string(header.width) +
                                              " exceeds the limit " + std::to_string(kMaxFilterWidth) +
                                              " (the filter's working block must fit 2 GiB)");
    }
    if (pixels > options.maxPixels) {
        return job.Fail(kExitInputFormat, inputName + ": " + std::to_string(pixels) +
                                              " pixels exceed the limit " +
                                              std::to_string(options.maxPixels) + " (--max-pixels)");
    }

    // 3. Written over itself: safe, since the input is read to the end
    //    before the rename replaces it.
    const bool sameFile = outputKind == PathKind::File && SameFile(inputIdentity, outputIdentity);
    job.Say(inputName + ": " + std::to_string(header.width) + " x " + std::to_string(header.height));
    if (sameFile) job.Say(outputName + ": the input itself; replaced once the new image is complete");

    // 4. The encoder on the temporary file.
    // -j: two or more threads overlap decoding, filter and encoding for
    // images big enough to gain (OverlapPays), and the encoder may compress
    // on that many; one keeps all on this thread.
    const int threads = ResolvedJobs(options);
    // A JPEG input's quality, subsampling and progressive are kept unless
    // the options say otherwise (job/jpeg_choice.h).
    const JpegChoice jpeg = ChooseJpeg(options, header);
    EncodeOptions encode = jpeg.encode;
    encode.threads = threads;
    // A lossy WebP is written at --quality when given, else at libwebp's own.
    encode.webpQuality = options.qualityGiven ? options.encode.jpegQuality : -1;
    encode.canGoBack = !job.toStandardOutput;  // written straight, perhaps to a pipe
    job.outputBegun = job.toStandardOutput;
    OpenedEncoder encoding =
        OpenEncoder(format, job.toStandardOutput ? job.standardOutput : job.temp.file, header, encode, codecs);
    if (encoding.encoder == nullptr) return job.Fail(kExitOutput, outputName + ": " + encoding.error);
    job.encoder = std::move(encoding.encoder);
    if (format == FileFormat::Jpeg) job.Say(outputName + ": " + jpeg.said);

    // 5. The run, and its one failure record.
    StreamHost stream;
    int32_t ran = 0;
    if (stream.Begin(*job.decoder, *job.encoder, header, OverlapPays(header, threads))) {
        StartProgress(!options.quiet && ErrIsTerminal());
        const ImageInfo info = {header.width, header.height};
        ran = runner.run(runner.context, &info, &g_streamStoreCell, &g_streamFetchCell);
        EndProgress();
    }
    const StreamResult result = stream.EndRun(ran);
    switch (result.failure) {
        case StreamFailure::None:
            break;
        case StreamFailure::Decode:
            return job.Fail(kExitInputFormat, inputName + ": " + result.message);
        case StreamFailure::Encode:
            return job.Fail(kExitOutput, outputName + ": cannot be written: " + result.message);
        case StreamFailure::Memory:
            return job.Fail(kExitFilterFailed, inputName + ": " + result.message + "; nothing written");
        case StreamFailure::Order:
        case StreamFailure::RowsUnstored:
            return job.Fail(kExitFilterFailed,
                            "the filter failed: " + result.message + "; nothing written");
        case StreamFailure::FilterFailed:
            return job.Fail(kExitFilterFailed, std::string("the filter failed (") + runner.name +
                                                   " returned 0): no working memory for an image " +
                                                   std::to_string(header.width) +
                                                   " pixels wide; nothing written");
    }

    // 6. Complete the file, then put it in place.
    const DecodeReport report = job.decoder->Report();
    if (!job.encoder->Finish(error)) {
        return job.Fail(kExitOutput, outputName + ": cannot be written: " + error);
    }
    job.encoder.reset();
    job.decoder.reset();
    std::fclose(job.input);
    job.input = nullptr;
    if (job.toStandardOutput) {
        std::FILE* out = job.standardOutput;
        job.standardOutput = nullptr;
        bool written = std::fflush(out) == 0 && std::ferror(out) == 0;
        std::string reason = written ? "" : ReasonOfErrno(errno);
        if (std::fclose(out) != 0 && written) {
            written = false;
            reason = ReasonOfErrno(errno);
        }
        if (!written) return job.Fail(kExitOutput, outputName + ": cannot be written: " + reason);
    } else {
        const CommitResult committed = options.noReplace ? CommitNeverReplacing(job.temp, target, error)
                                                         : CommitReplacing(job.temp, target, error);
        switch (committed) {
            case CommitResult::Ok: break;
            case CommitResult::Exists:
                job.skipped = true;
                return job.Fail(kExitOutput, outputName + ": " + kExistsReason);
            case CommitResult::ReadOnly:
                return job.Fail(kExitOutput, outputName + ": " + kReadOnlyReason);
            case CommitResult::Failed:
                return job.Fail(kExitOutput, outputName + ": cannot be written: " + error);
        }
    }
    // 7. The notices, now that the file is written.
    std::vector<std::string> inputNotices = decoded.notices;
    inputNotices.insert(inputNotices.end(), report.notices.begin(), report.notices.end());
    PrintNotices(tool, inputName, inputNotices);
    PrintNotices(tool, outputName, encoding.notices);
    if (outcome != nullptr) {
        outcome->damaged = report.firstDamagedRow >= 0;
        outcome->firstDamagedRow = report.firstDamagedRow;
    }
    job.Say("wrote " + outputName);
    return kExitOk;
}

}  // namespace

int SharpenFile(const std::string& tool, const ToolOptions& options, const FilterRunner& runner,
                const std::vector<Codec>& codecs, SharpenOutcome* outcome) {
    const auto start = std::chrono::steady_clock::now();
    Job job;
    job.tool = tool;
    SharpenOutcome damage;
    const int code = Sharpen(job, options, runner, codecs, &damage);
    if (outcome != nullptr) *outcome = damage;
    if (options.json) {
        FileReport report;
        report.input = options.input;
        report.output = options.output;
        report.status = code == kExitOk ? (damage.damaged ? FileStatus::Damaged : FileStatus::Written)
                        : job.skipped   ? FileStatus::Skipped
                                        : FileStatus::Failed;
        report.reason = job.skipped ? kExistsReason : ReasonWithoutInput(job.failure, options.input);
        if (report.status == FileStatus::Damaged) {
            report.reason = "rows from " + std::to_string(damage.firstDamagedRow) + " could not be read and were filled";
        }
        if (code == kExitOk) {
            report.width = job.width;
            report.height = job.height;
        }
        report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PrintOut(JsonLine(report));
    }
    return code;
}
