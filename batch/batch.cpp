// The batch form: output names, the children's command lines, running up
// to -j children at once, and the summary (rules in batch.h).
#include "batch/batch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "os/console.h"
#include "job/exit_codes.h"
#include "job/file_report.h"
#include "os/file_access.h"
#include "os/paths.h"
#include "job/progress_bar.h"
#include "job/sharpen_file.h"

namespace {

// A Windows process that ended by an exception (its exit code is the
// exception's, 0xC0000005 and the like) rather than by its own exit.
bool EndedByException(const ChildEnd& end) { return end.code >= 0xC0000000u; }

// The lines of a child's standard error, without empty ones.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// One file of the batch.
struct BatchFile {
    std::string input;
    std::string output;
    bool finished = false;
    int code = kExitOk;
    bool skipped = false;  // its output exists (no --overwrite): not failed
    std::string reason;    // when code != kExitOk
    std::chrono::steady_clock::time_point start;
    double seconds = 0;
};

// "1 file", "2 files".
std::string Count(size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The width and height in the header of a file the batch has written;
// false when it cannot be read.
bool ImageSize(const std::string& path, int32_t& width, int32_t& height) {
    std::FILE* file = nullptr;
    FileIdentity identity;
    std::string error;
    if (OpenForReading(path, file, identity, error) != OpenResult::Ok) return false;
    DecodeLimits limits;
    limits.maxPixels = UINT64_MAX;
    const OpenedDecoder opened = OpenDecoder(file, limits);
    const bool ok = opened.decoder != nullptr;
    if (ok) {
        width = opened.header.width;
        height = opened.header.height;
    }
    std::fclose(file);
    return ok;
}

// The file's --json line.
void PrintReport(const BatchFile& file) {
    FileReport report;
    report.input = file.input;
    report.output = file.output;
    report.status = file.code == kExitOk ? FileStatus::Written
                    : file.skipped        ? FileStatus::Skipped
                                          : FileStatus::Failed;
    report.reason = file.skipped ? kExistsReason : file.reason;
    if (report.status == FileStatus::Written) ImageSize(file.output, report.width, report.height);
    report.seconds = file.seconds;
    PrintOut(JsonLine(report));
}

// A child at work on one file.
struct Running {
    ChildProcess child;
    size_t file = 0;
};

// The progress line on standard error, redrawn in place.
class BatchProgress {
  public:
    explicit BatchProgress(bool draw) : draw_(draw), start_(std::chrono::steady_clock::now()) {}

    void Draw(size_t done, size_t total, size_t failed, bool force) {
        if (!draw_) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && done == done_ && now - drawn_ < std::chrono::milliseconds(250)) return;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const std::string text = BatchProgressText(done, total, failed, seconds);
        PrintErr("\r" + text + (text.size() < shown_ ? std::string(shown_ - text.size(), ' ') : ""));
        shown_ = std::max(shown_, text.size());
        done_ = done;
        drawn_ = now;
    }

    // Blanks the line so that other text starts at its beginning.
    void Clear() {
        if (!draw_ || shown_ == 0) return;
        PrintErr("\r" + std::string(shown_, ' ') + "\r");
        shown_ = 0;
    }

    // Leaves the last line drawn standing.
    void End() {
        if (draw_ && shown_ > 0) PrintErr("\n");
        shown_ = 0;
    }

  private:
    bool draw_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_;
    size_t done_ = static_cast<size_t>(-1);
    size_t shown_ = 0;
};

// Takes a child's end into its file: the exit code, the reason, and the
// child's other lines passed on as they are.
void RecordChildEnd(const BatchTool& tool, const Running& running, BatchFile& file, BatchProgress& progress) {
    const ChildProcess& child = running.child;
    std::vector<std::string> lines = Lines(child.err);
    file.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - file.start).count();
    const bool written = !child.end.signalled && child.end.code == 0;
    file.finished = true;
    if (written) {
        file.code = kExitOk;
    } else {
        const bool exception = EndedByException(child.end);
        file.code = child.end.signalled || exception || child.end.code > 255
                        ? kExitSomeFailed
                        : static_cast<int>(child.end.code);
        file.reason = FailureReason(tool.name, file.input, child.end, child.err);
        // An output that appeared while the child ran is kept by the child's
        // --no-replace: skipped, as one there before the run.
        const std::string exists = std::string(": ") + kExistsReason;
        file.skipped = file.code == kExitOutput && file.reason.size() >= exists.size() &&
                       file.reason.compare(file.reason.size() - exists.size(), exists.size(), exists) == 0;
        // The reason line is said in the summary; a crash's reason is its own.
        if (!child.end.signalled && !exception && !lines.empty()) lines.pop_back();
    }
    if (lines.empty()) return;
    progress.Clear();
    for (const std::string& line : lines) PrintErr(line + "\n");
}

}  // namespace

FileFormat InputFormat(const std::string& input) {
    std::FILE* file = nullptr;
    FileIdentity identity;
    std::string error;
    if (OpenForReading(input, file, identity, error) == OpenResult::Ok) {
        uint8_t head[16] = {};
        const size_t got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
        const FileFormat sniffed = SniffFormat(head, got);
        if (sniffed != FileFormat::Unknown) return sniffed;
    }
    return FormatOfExtension(input);
}

std::string BatchOutputName(const std::string& dir, const std::string& input,
                            FileFormat inputFormat, FileFormat wanted) {
    std::string name = NameOf(input);
    const FileFormat format = wanted != FileFormat::Unknown ? wanted : inputFormat;
    const FileFormat named = FormatOfExtension(name);
    if (named == FileFormat::Unknown || (format != FileFormat::Unknown && named != format)) {
        // A leading dot starts a hidden name, not an extension.
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && dot > 0) name.resize(dot);
        name += UsualExtension(format != FileFormat::Unknown ? format : FileFormat::Png);
    }
    return JoinPath(dir, name);
}

int ChildJobs(int jobs, size_t files) {
    if (jobs < 1) jobs = 1;
    if (files < 1) files = 1;
    const int running = static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs), files));
    return std::max(1, jobs / running);
}

std::vector<std::string> ChildArguments(const ToolOptions& options, int childJobs,
                                        const std::string& input, const std::string& output) {
    std::vector<std::string> args = HandedArguments(options);
    // What the batch itself sets for each child.
    if (!options.overwrite) args.push_back("--no-replace");
    const std::vector<std::string> own = {"-j", std::to_string(childJobs), "--quiet", "--", input, output};
    args.insert(args.end(), own.begin(), own.end());
    return args;
}

std::string FailureReason(const std::string& tool, const std::string& input, const ChildEnd& end,
                          const std::string& err) {
    if (end.signalled) return "crashed (signal " + std::to_string(end.signal) + ")";
    if (EndedByException(end)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(end.code));
        return std::string("crashed (") + hex + ")";
    }
    const std::vector<std::string> lines = Lines(err);
    if (lines.empty()) return "exit code " + std::to_string(end.code);
    std::string reason = lines.back();
    if (StartsWith(reason, tool + ": ")) reason.erase(0, tool.size() + 2);
    if (StartsWith(reason, input + ": ")) reason.erase(0, input.size() + 2);
    return reason;
}

int BatchExitCode(const std::vector<int>& codes) {
    bool anyWritten = false;
    bool anyFailed = false;
    int common = kExitOk;
    bool oneCode = true;
    for (int code : codes) {
        if (code == kExitOk) {
            anyWritten = true;
            continue;
        }
        if (anyFailed && code != common) oneCode = false;
        anyFailed = true;
        common = code;
    }
    if (!anyFailed) return kExitOk;
    return !anyWritten && oneCode ? common : kExitSomeFailed;
}

int RunBatch(const BatchTool& tool, const ToolOptions& options) {
    FileIdentity identity;
    if (!options.beside && InspectPath(options.outputDir, identity) == PathKind::File) {
        PrintErr(tool.name + ": " + options.outputDir + ": no such folder (it is a file)\n");
        return kExitOutput;
    }
    // Each file's output, and which ones would meet.
    std::vector<BatchFile> files;
    std::vector<FolderWithout> without;  // folders that stand for no input
    const std::vector<BatchInput> inputs = ExpandBatchInputs(options.inputs, without);
    for (const FolderWithout& folder : without) {
        if (folder.empty) {
            PrintErr(tool.name + ": " + folder.folder + ": no " + FormatNameList() + " file in this folder\n");
            continue;
        }
        BatchFile file;
        file.input = folder.folder;
        file.finished = true;
        file.code = kExitInputMissing;
        file.reason = folder.reason;
        files.push_back(file);
    }
    std::map<std::string, size_t> taken;  // output key -> the file that has it
    std::set<std::string> besideTaken;    // --beside: the outputs named so far
    for (const BatchInput& named : inputs) {
        const std::string& input = named.path;
        BatchFile file;
        file.input = input;
        // A pattern left as typed matched nothing (the shell, or the C
        // runtime on Windows, replaces one that matches by the names): a
        // missing input.
        FileIdentity inputIdentity;
        if (input.find_first_of("*?") != std::string::npos &&
            InspectPath(input, inputIdentity) == PathKind::Missing) {
            file.finished = true;
            file.code = kExitInputMissing;
            file.reason = "no file matches this name";
            files.push_back(file);
            continue;
        }
        if (options.beside) {
            // A folder's original already sharpened keeps its output (skipped
            // below), unless an earlier file of this run claims that name (a.png
            // and a.jpg with --format png); a file named gets the next free name.
            const FileFormat format = InputFormat(input);
            const std::string first = BesideName(input, format, options.format, 1);
            FileIdentity firstIdentity;
            file.output = named.fromFolder && besideTaken.count(NameKey(first)) == 0 &&
                                  InspectPath(first, firstIdentity) == PathKind::File
                              ? first
                              : BesideOutputName(input, format, options.format, besideTaken);
            besideTaken.insert(NameKey(file.output));
        } else {
            file.output = BatchOutputName(options.outputDir, input, InputFormat(input), options.format);
        }
        const std::string key = NameKey(file.output);
        const auto earlier = taken.find(key);
        if (earlier != taken.end()) {
            file.finished = true;
            file.code = kExitOutput;
            file.reason = file.output + ": also the output of " + files[earlier->second].input +
                          "; not written twice";
        } else {
            taken.emplace(key, files.size());
            // An output there already is kept without --overwrite: skipped
            // without a child (which would refuse it the same way).
            FileIdentity outputIdentity;
            if (!options.overwrite && InspectPath(file.output, outputIdentity) == PathKind::File) {
                file.finished = true;
                file.code = kExitOutput;
                file.skipped = true;
                file.reason = file.output + ": " + kExistsReason;
            }
        }
        files.push_back(file);
    }
    // -o's folder, once there is something to write into it. A missing one
    // is made when its parent exists: one level, so that a mistyped path is
    // not made whole.
    const bool anyToWrite = std::any_of(files.begin(), files.end(), [](const BatchFile& f) { return !f.finished; });
    std::string folderError;
    if (!options.beside && anyToWrite && !CreateFolder(options.outputDir, folderError)) {
        PrintErr(tool.name + ": " + options.outputDir + ": no such folder, and it cannot be made: " + folderError +
                 " (-o makes one folder, in an existing one)\n");
        return kExitOutput;
    }

    const int jobs = ResolvedJobs(options);
    const int childJobs = ChildJobs(jobs, files.size());
    const size_t slots = std::min<size_t>(static_cast<size_t>(jobs), files.size());
    BatchProgress progress(!options.quiet && ErrIsTerminal());
    std::vector<std::unique_ptr<Running>> running;
    EndChildrenWithBatch();
    size_t next = 0;
    size_t done = 0;
    size_t failed = 0;
    for (;;) {
        // Start children while there are slots and files, and no stop signal
        // has come (then the running ones end, and the batch with them).
        while (running.size() < slots && next < files.size() && StopSignal() == 0) {
            BatchFile& file = files[next];
            if (!file.finished) {
                std::vector<std::string> args = tool.leadingArgs;
                const std::vector<std::string> own = ChildArguments(options, childJobs, file.input, file.output);
                args.insert(args.end(), own.begin(), own.end());
                std::unique_ptr<Running> child(new Running);
                child->file = next;
                std::string error;
                file.start = std::chrono::steady_clock::now();
                if (StartChild(tool.program, args, child->child, error)) {
                    running.push_back(std::move(child));
                } else {
                    file.finished = true;
                    file.code = kExitSomeFailed;
                    file.reason = "cannot start " + tool.program + ": " + error;
                }
            }
            if (file.finished) {
                ++done;
                failed += file.code != kExitOk && !file.skipped;
                if (options.json) PrintReport(file);
            }
            ++next;
        }
        progress.Draw(done, files.size(), failed, false);
        if (running.empty()) break;
        std::vector<ChildProcess*> children;
        for (const auto& r : running) children.push_back(&r->child);
        WaitForChildren(children, 250);
        for (size_t i = 0; i < running.size();) {
            if (!running[i]->child.ended) {
                ++i;
                continue;
            }
            BatchFile& file = files[running[i]->file];
            RecordChildEnd(tool, *running[i], file, progress);
            ++done;
            failed += file.code != kExitOk && !file.skipped;
            if (options.json) PrintReport(file);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            progress.Draw(done, files.size(), failed, true);
        }
    }
    if (StopSignal() != 0) {
        progress.End();
        EndByStopSignal(StopSignal());
    }
    progress.Draw(done, files.size(), failed, true);
    progress.End();

    // Standard output: with --json the lines above alone; else the written
    // (--beside) and skipped files and the summary, unless --quiet.
    const bool sayOnOut = !options.quiet && !options.json;
    std::vector<int> codes;
    size_t skipped = 0;
    for (const BatchFile& file : files) {
        codes.push_back(file.skipped ? kExitOk : file.code);
        if (file.skipped) {
            ++skipped;
            if (sayOnOut) PrintOut(file.input + ": skipped (" + kExistsReason + ")\n");
        } else if (file.code != kExitOk) {
            PrintErr(tool.name + ": " + file.input + ": " + file.reason + "\n");
        } else if (options.beside && sayOnOut) {
            PrintOut(file.input + " -> " + file.output + "\n");
        }
    }
    if (failed > 0) {
        PrintErr(tool.name + ": " + std::to_string(failed) + " of " + Count(files.size(), "file") + " failed\n");
    }
    if (sayOnOut) {
        PrintOut("done: " + Count(files.size(), "file") + ", " +
                 std::to_string(files.size() - failed - skipped) + " written, " + std::to_string(skipped) +
                 " skipped, " + std::to_string(failed) + " failed\n");
    }
    return BatchExitCode(codes);
}
