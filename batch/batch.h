// The batch forms, TOOL [options] -o DIR INPUT... and TOOL [options]
// --beside INPUT...: every INPUT sharpened into DIR (or beside itself,
// BesideOutputName), each file by a child process of the tool itself in the classic
// form (the filter's state is process-wide, so one process runs one file at
// a time, and a child that crashes takes only its own file with it).
//
//  - Each INPUT that is a folder stands for its originals
//    (batch/batch_inputs.h): its pictures that are not this tool's own
//    outputs. A folder with none is one line on standard error, no file
//    of the counts. Under --beside an original of a folder whose
//    NAME-sharp.EXT exists is skipped, as -o skips an output that exists,
//    so a batch run again over a folder writes only what is new; a file
//    named on the command line gets the next free name.
//  - DIR is made, once some file is to be written, when it is missing and
//    its parent folder exists (one level; a folder another process makes
//    meanwhile is taken); else, or when it is a file, exit 7 and nothing run.
//  - Each output is DIR + the input's base name; its extension is the one
//    of --format's format, or else of the input's own format (by its
//    content); an extension that already names that format is kept
//    (.jpeg, .JPG). Two inputs giving one output name: the later fails.
//  - -j N: at most min(N, files) children at once, each given
//    -j max(1, N / min(N, files)). Without --overwrite an output that
//    exists is skipped (no child runs for it), and the children are given
//    --no-replace, so one that appears meanwhile is skipped too: never
//    replaced, not failed. A read-only output is never replaced at all
//    (the child refuses it, a failure).
//  - A pattern left as typed (it matched nothing) is a failed file of the
//    counts, "TOOL: PATTERN: no file matches this name", with its --json
//    line: the exit code, the summary and the JSON agree.
//  - What a child writes on standard error is read through a pipe: on a
//    failure its last line is the reason, the lines before (notices) are
//    passed on. A crash is "crashed (signal N)", a silent failure "exit
//    code X".
//  - A progress line on standard error when it is a terminal and not
//    --quiet; at the end each failure, "TOOL: INPUT: reason", then
//    "TOOL: N of M files failed" on standard error when any failed; on
//    standard output unless --quiet each skipped file, "INPUT: skipped
//    (exists; --overwrite replaces it)", and "done: M files, K written, S
//    skipped, F failed" ("1 file").
//  - --json: one JSON line per file on standard output as it ends
//    (job/file_report.h; the width and height read from the written
//    file's header), and nothing else there.
//  - Exit code 0 when every file was written or skipped; when every file
//    that was not failed with one exit code, that code; otherwise
//    kExitSomeFailed.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imageio/image_codec.h"
#include "batch/batch_inputs.h"
#include "batch/child_process.h"
#include "job/options.h"

// How the batch starts its children: `program` with `leadingArgs` first
// (filterhost.exe passes its --module on), messages prefixed with `name`.
struct BatchTool {
    std::string name;
    std::string program;
    std::vector<std::string> leadingArgs;
};

// The input's own format, by the signature of its first bytes, or by its
// extension when it cannot be read or is no known format.
FileFormat InputFormat(const std::string& input);

// DIR + the input's base name, the extension made to fit `wanted` (or
// `inputFormat` when `wanted` is Unknown; with both Unknown a name that
// names no format gets .png).
std::string BatchOutputName(const std::string& dir, const std::string& input,
                            FileFormat inputFormat, FileFormat wanted);

// -j for each child: max(1, jobs / min(jobs, files)).
int ChildJobs(int jobs, size_t files);

// The classic command line a child gets for one file (after the tool's
// leading arguments): the options the table marks handed (HandedArguments:
// the encode options and --max-pixels, only those that were given, so that
// each child keeps its own JPEG input's settings), then what the batch sets
// itself: --no-replace unless --overwrite, -j childJobs, --quiet, "--",
// INPUT, OUTPUT.
std::vector<std::string> ChildArguments(const ToolOptions& options, int childJobs,
                                        const std::string& input, const std::string& output);

// Why a child's file failed: its last line on standard error without the
// "TOOL: " prefix and, when it names the input first, without "INPUT: ";
// else "crashed (signal N)", "crashed (0x...)" (an exception code) or "exit code X".
std::string FailureReason(const std::string& tool, const std::string& input, const ChildEnd& end,
                          const std::string& err);

// The batch's exit code from each file's (kExitOk: written).
int BatchExitCode(const std::vector<int>& codes);

// Runs the batch of options.inputs into options.outputDir, or beside
// themselves with --beside (then each written file is also said on
// standard output, "INPUT -> OUTPUT", unless --quiet); the exit code.
int RunBatch(const BatchTool& tool, const ToolOptions& options);
