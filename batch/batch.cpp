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
#include "job/message.h"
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

// One file of the batch: its record, as the batch decided it or as its
// child handed it over.
struct BatchFile {
    FileReport report;
    bool finished = false;
    std::chrono::steady_clock::time_point start;

    bool Failed() const { return finished && report.status == FileStatus::Failed; }
};

// A file the batch itself settles, without a child.
void Settle(BatchFile& file, FileStatus status, int code, Subject about, Message reason) {
    file.finished = true;
    file.report.status = status;
    file.report.exitCode = code;
    file.report.about = about;
    file.report.reason = std::move(reason);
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
        const std::string text = BatchProgressText(done, total, failed, seconds, UserLanguage());
        const size_t columns = DisplayColumns(text);
        PrintErrRendered("\r" + text + (columns < shown_ ? std::string(shown_ - columns, ' ') : ""));
        shown_ = std::max(shown_, columns);
        done_ = done;
        drawn_ = now;
    }

    // Blanks the line so that other text starts at its beginning.
    void Clear() {
        if (!draw_ || shown_ == 0) return;
        PrintErrRendered("\r" + std::string(shown_, ' ') + "\r");
        shown_ = 0;
    }

    // Leaves the last line drawn standing.
    void End() {
        if (draw_ && shown_ > 0) PrintErrRendered("\n");
        shown_ = 0;
    }

  private:
    bool draw_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_;
    size_t done_ = static_cast<size_t>(-1);
    size_t shown_ = 0;  // the widest line drawn, in display columns
};

// Takes a child's end into its file: its record, and its other lines (the
// notices, already in the user's words) passed on as they are.
void RecordChildEnd(const Running& running, BatchFile& file, BatchProgress& progress) {
    const ChildProcess& child = running.child;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - file.start).count();
    std::vector<std::string> passedOn;
    FileReport record;
    bool recorded = false;
    for (const std::string& line : Lines(child.err)) {
        if (line[0] == kRecordMark) {
            recorded = ReadRecordLine(line, record) || recorded;
        } else {
            passedOn.push_back(line);
        }
    }
    const std::string input = file.report.input;
    const std::string output = file.report.output;
    if (recorded) {
        file.report = record;
        file.report.input = input;
        file.report.output = output;
        file.finished = true;
    } else {
        ChildFailure(child.end, file.report);
        file.finished = true;
    }
    file.report.seconds = seconds;
    if (passedOn.empty()) return;
    progress.Clear();
    for (const std::string& line : passedOn) PrintErrRendered(line + "\n");
}

// "1 file" and "2 files" are two messages.
Message Counted(const char* one, const char* many, size_t files, std::vector<MessageArg> args) {
    args.push_back({"files", std::to_string(files)});
    return Msg(files == 1 ? one : many, std::move(args));
}

}  // namespace

FileFormat InputFormat(const std::string& input) {
    std::FILE* file = nullptr;
    FileIdentity identity;
    Message error;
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
    args.push_back("--record");
    const std::vector<std::string> own = {"-j", std::to_string(childJobs), "--quiet", "--", input, output};
    args.insert(args.end(), own.begin(), own.end());
    return args;
}

void ChildFailure(const ChildEnd& end, FileReport& report) {
    report.status = FileStatus::Failed;
    report.about = Subject::None;
    report.exitCode = kExitSomeFailed;
    if (end.signalled) {
        report.reason = Msg("child-signal", {{"signal", std::to_string(end.signal)}});
    } else if (EndedByException(end)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(end.code));
        report.reason = Msg("child-exception", {{"code", hex}});
    } else {
        // A child that ended without its record, by its own exit (0 too:
        // nothing says it wrote its file).
        if (end.code != 0 && end.code <= 255) report.exitCode = static_cast<int>(end.code);
        report.reason = Msg("child-exit", {{"code", std::to_string(end.code)}});
    }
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

namespace {

// -o's folder: refused at once when DIR is a file; a missing one is made,
// once some file is to be written into it (`anyToWrite`), when its parent
// exists: one level, so that a mistyped path is not made whole. A folder
// another process makes meanwhile is taken (CreateFolder).
bool PrepareOutputDir(const BatchTool& tool, const ToolOptions& options, bool anyToWrite) {
    FileIdentity identity;
    const PathKind dirKind = InspectPath(options.outputDir, identity);
    Message why;
    Message refused;
    if (dirKind == PathKind::File) {
        refused = Msg("dir-is-file");
    } else if (anyToWrite && !CreateFolder(options.outputDir, why)) {
        refused = Msg("dir-not-made", {Nested("why", why)});
    }
    if (refused.empty()) return true;
    PrintErrRendered(tool.name + ": " + options.outputDir + ": " + Render(refused) + "\n");
    return false;
}

// Each INPUT's file and output, and which ones the batch settles itself:
// a folder it cannot list, a pattern left as typed (it matched nothing),
// an output name two inputs would share, an output that exists without
// --overwrite (skipped). A folder that holds no picture is one line on
// standard error, no file of the counts.
std::vector<BatchFile> PlanFiles(const BatchTool& tool, const ToolOptions& options) {
    std::vector<BatchFile> files;
    std::vector<FolderWithout> without;  // folders that stand for no input
    const std::vector<BatchInput> inputs = ExpandBatchInputs(options.inputs, without);
    for (const FolderWithout& folder : without) {
        if (folder.empty) {
            PrintErrRendered(tool.name + ": " + folder.folder + ": " +
                             Render(Msg("folder-no-pictures", {Either("formats", FormatNameWords())})) + "\n");
            continue;
        }
        BatchFile file;
        file.report.input = folder.folder;
        Settle(file, FileStatus::Failed, kExitInputMissing, Subject::None,
               Msg("folder-unreadable", {Nested("why", folder.reason)}));
        files.push_back(file);
    }
    std::map<std::string, size_t> taken;  // output key -> the file that has it
    std::set<std::string> besideTaken;    // --beside: the outputs named so far
    for (const BatchInput& named : inputs) {
        const std::string& input = named.path;
        BatchFile file;
        file.report.input = input;
        // A pattern left as typed matched nothing (the shell, or the C
        // runtime on Windows, replaces one that matches by the names): a
        // missing input, counted, so the summary, the JSON and the exit
        // code agree.
        FileIdentity inputIdentity;
        if (input.find_first_of("*?") != std::string::npos &&
            InspectPath(input, inputIdentity) == PathKind::Missing) {
            Settle(file, FileStatus::Failed, kExitInputMissing, Subject::None, Msg("pattern-unmatched"));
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
            file.report.output = named.fromFolder && besideTaken.count(NameKey(first)) == 0 &&
                                         InspectPath(first, firstIdentity) == PathKind::File
                                     ? first
                                     : BesideOutputName(input, format, options.format, besideTaken);
            besideTaken.insert(NameKey(file.report.output));
        } else {
            file.report.output = BatchOutputName(options.outputDir, input, InputFormat(input), options.format);
        }
        const std::string key = NameKey(file.report.output);
        const auto earlier = taken.find(key);
        FileIdentity outputIdentity;
        if (earlier != taken.end()) {
            Settle(file, FileStatus::Failed, kExitOutput, Subject::None,
                   Msg("output-shared", {{"output", file.report.output},
                                         {"other", files[earlier->second].report.input}}));
        } else {
            taken.emplace(key, files.size());
            // An output there already is kept without --overwrite: skipped
            // without a child (which would refuse it the same way).
            if (!options.overwrite && InspectPath(file.report.output, outputIdentity) == PathKind::File) {
                Settle(file, FileStatus::Skipped, kExitOutput, Subject::Output, Msg("output-exists"));
            }
        }
        files.push_back(file);
    }
    return files;
}

// Runs a child for each file not settled, up to -j at once, each file's
// record taken as it ends (and its --json line written then).
void RunChildren(const BatchTool& tool, const ToolOptions& options, std::vector<BatchFile>& files) {
    const int jobs = ResolvedJobs(options);
    const int childJobs = ChildJobs(jobs, files.size());
    const size_t slots = std::min<size_t>(static_cast<size_t>(jobs), files.size());
    BatchProgress progress(!options.quiet && ErrIsTerminal());
    std::vector<std::unique_ptr<Running>> running;
    EndChildrenWithBatch();
    size_t next = 0;
    size_t done = 0;
    size_t failed = 0;
    const auto ended = [&](const BatchFile& file) {
        ++done;
        failed += file.Failed();
        if (options.json) PrintOutRendered(JsonLine(file.report));
    };
    for (;;) {
        // Start children while there are slots and files, and no stop signal
        // has come (then the running ones end, and the batch with them).
        while (running.size() < slots && next < files.size() && StopSignal() == 0) {
            BatchFile& file = files[next];
            if (!file.finished) {
                std::vector<std::string> args = tool.leadingArgs;
                const std::vector<std::string> own =
                    ChildArguments(options, childJobs, file.report.input, file.report.output);
                args.insert(args.end(), own.begin(), own.end());
                std::unique_ptr<Running> child(new Running);
                child->file = next;
                Message why;
                file.start = std::chrono::steady_clock::now();
                if (StartChild(tool.program, args, child->child, why)) {
                    running.push_back(std::move(child));
                } else {
                    Settle(file, FileStatus::Failed, kExitSomeFailed, Subject::None,
                           Msg("child-not-started", {{"program", tool.program}, Nested("why", why)}));
                }
            }
            if (file.finished) ended(file);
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
            RecordChildEnd(*running[i], file, progress);
            ended(file);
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
}

// The summary from the records: on standard output (unless --quiet or
// --json) the written (--beside) and skipped files and the counts; on
// standard error each failure and how many failed. The exit code.
int Summarize(const BatchTool& tool, const ToolOptions& options, const std::vector<BatchFile>& files) {
    const bool sayOnOut = !options.quiet && !options.json;
    std::vector<int> codes;
    size_t skipped = 0;
    size_t failed = 0;
    for (const BatchFile& file : files) {
        const FileReport& report = file.report;
        const bool wasSkipped = report.status == FileStatus::Skipped;
        codes.push_back(wasSkipped ? kExitOk : report.exitCode);
        if (wasSkipped) {
            ++skipped;
            if (sayOnOut) PrintOutRendered(report.input + ": " + Render(Msg("batch-skipped")) + "\n");
        } else if (report.status == FileStatus::Failed) {
            ++failed;
            PrintErrRendered(tool.name + ": " + report.input + ": " + SaidReason(report, UserLanguage()) + "\n");
        } else if (options.beside && sayOnOut) {
            PrintOutRendered(Render(Msg("batch-beside", {{"input", report.input}, {"output", report.output}})) + "\n");
        }
    }
    if (failed > 0) {
        const Message count = Counted("batch-failed-one", "batch-failed", files.size(),
                                      {{"failed", std::to_string(failed)}});
        PrintErrRendered(tool.name + ": " + Render(count) + "\n");
    }
    if (sayOnOut) {
        const Message done = Counted("batch-done-one", "batch-done", files.size(),
                                     {{"written", std::to_string(files.size() - failed - skipped)},
                                      {"skipped", std::to_string(skipped)},
                                      {"failed", std::to_string(failed)}});
        PrintOutRendered(Render(done) + "\n");
    }
    return BatchExitCode(codes);
}

}  // namespace

int RunBatch(const BatchTool& tool, const ToolOptions& options) {
    if (!options.beside && !PrepareOutputDir(tool, options, false)) return kExitOutput;
    std::vector<BatchFile> files = PlanFiles(tool, options);
    const bool anyToWrite =
        std::any_of(files.begin(), files.end(), [](const BatchFile& f) { return !f.finished; });
    if (!options.beside && anyToWrite && !PrepareOutputDir(tool, options, true)) return kExitOutput;
    RunChildren(tool, options, files);
    return Summarize(tool, options, files);
}
