// One file through the filter: checks, decoder, temporary output, the
// streaming run, and the final rename (steps in sharpen_file.h).
#include "job/sharpen_file.h"

#include <memory>
#include <vector>

#include "os/console.h"
#include "job/exit_codes.h"
#include "os/file_access.h"
#include "job/jpeg_choice.h"
#include "job/progress_bar.h"
#include "job/stream_host.h"

namespace {

// What one job holds open; whatever is left when it ends is closed, and the
// temporary file removed, so an early return can never leave either behind.
struct Job {
    std::string tool;
    std::FILE* input = nullptr;
    TempFile temp;
    std::unique_ptr<RowDecoder> decoder;
    std::unique_ptr<RowEncoder> encoder;

    ~Job() {
        encoder.reset();
        decoder.reset();
        if (input != nullptr) std::fclose(input);
        DiscardTempFile(temp);
    }

    int Fail(int code, const std::string& message) {
        PrintErr(tool + ": " + message + "\n");
        return code;
    }
};

// Each notice once, in order.
void PrintNotices(const std::string& tool, const std::string& file,
                  const std::vector<std::string>& notices) {
    for (size_t i = 0; i < notices.size(); ++i) {
        bool said = false;
        for (size_t j = 0; j < i && !said; ++j) said = notices[j] == notices[i];
        if (!said) PrintErr(tool + ": " + file + ": " + notices[i] + "\n");
    }
}

}  // namespace

int SharpenFile(const std::string& tool, const ToolOptions& options, const FilterRunner& runner,
                const std::vector<Codec>& codecs, SharpenOutcome* outcome) {
    Job job;
    job.tool = tool;
    const std::string& inputName = options.input;
    const std::string& outputName = options.output;
    std::string error;

    // 1. The output, before anything is decoded.
    const FileFormat format = FormatOfExtension(outputName);
    if (format == FileFormat::Unknown) {
        return job.Fail(kExitOutput, outputName + ": name a " + UsualExtensionList() + " file");
    }
    const std::string target = WriteTarget(outputName);
    FileIdentity outputIdentity;
    const PathKind outputKind = InspectPath(target, outputIdentity);
    if (outputKind == PathKind::Folder) return job.Fail(kExitOutput, outputName + ": it is a folder");
    if (options.noReplace && outputKind == PathKind::File) {
        return job.Fail(kExitOutput, outputName + ": " + kExistsReason);
    }
    if (!CreateTempFile(target, job.temp, error)) {
        return job.Fail(kExitOutput, outputName + ": cannot create a file in its folder: " + error);
    }

    // 2. The input and its decoder.
    FileIdentity inputIdentity;
    const OpenResult opened = OpenForReading(inputName, job.input, inputIdentity, error);
    if (opened != OpenResult::Ok) {
        return job.Fail(kExitInputMissing, inputName + ": cannot open: " + error);
    }
    DecodeLimits limits;
    limits.maxPixels = options.maxPixels;
    limits.maxWidth = kMaxFilterWidth;
    limits.failOn = options.failOn;
    OpenedDecoder decoded = OpenDecoder(job.input, limits, codecs);
    if (decoded.decoder == nullptr) return job.Fail(kExitInputFormat, inputName + ": " + decoded.error);
    job.decoder = std::move(decoded.decoder);
    const ImageHeader& header = decoded.header;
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
    if (!options.quiet) {
        PrintOut(inputName + ": " + std::to_string(header.width) + " x " +
                 std::to_string(header.height) + "\n");
        if (sameFile) {
            PrintOut(outputName + ": the input itself; replaced once the new image is complete\n");
        }
    }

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
    OpenedEncoder encoding = OpenEncoder(format, job.temp.file, header, encode, codecs);
    if (encoding.encoder == nullptr) return job.Fail(kExitOutput, outputName + ": " + encoding.error);
    job.encoder = std::move(encoding.encoder);
    if (options.verbose && format == FileFormat::Jpeg) PrintOut(outputName + ": " + jpeg.said + "\n");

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
    if (options.noReplace) {
        const CommitResult committed = CommitNeverReplacing(job.temp, target, error);
        if (committed == CommitResult::Exists) {
            return job.Fail(kExitOutput, outputName + ": " + kExistsReason);
        }
        if (committed != CommitResult::Ok) {
            return job.Fail(kExitOutput, outputName + ": cannot be written: " + error);
        }
    } else if (!CommitReplacing(job.temp, target, error)) {
        return job.Fail(kExitOutput, outputName + ": cannot be written: " + error);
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
    if (!options.quiet) PrintOut("wrote " + outputName + "\n");
    return kExitOk;
}
