// The whole job of sharpening one file, shared by lmfocus and
// filterhost.exe; they differ only in how the filter is run (passed in) and
// how its progress messages reach the bar.
//
//  1. OUTPUT's extension names a format (.png, .jpg/.jpeg/.jpe, .bmp/.dib),
//     OUTPUT is not a folder, and a temporary file can be made beside it:
//     all checked before anything is decoded.
//  2. INPUT is opened (missing, a folder, unreadable: exit 2) and its
//     decoder (exit 3 with the codec's reason). The image must fit the
//     filter: width * height <= --max-pixels, and the width such that the
//     filter's working block (28 * width + 700 bytes) stays within 2 GiB,
//     i.e. width <= kMaxFilterWidth (exit 3).
//  3. INPUT and OUTPUT are compared by file identity, not by name; the same
//     file is fine (it stays readable until the final rename) and is said.
//  4. The encoder is opened on the temporary file with the decoded header
//     (metadata carried) and the options, a JPEG input's quality,
//     subsampling and progressive kept where they are not given
//     (job/jpeg_choice.h). With -v a JPEG output's settings are said,
//     "OUTPUT: quality 75 and 4:2:0, as the input".
//  5. The filter runs through the stream host (job/stream_host.h); its one
//     failure record gives the exit code: 3 for a decode failure, 7 for an
//     encode failure, 6 when the filter failed or the rows' memory ran out.
//  6. On success the encoder finishes and the temporary file is renamed over
//     OUTPUT. On any failure it is removed, OUTPUT stays as it was, and the
//     exit code says what failed (job/exit_codes.h).
//  7. Only then the codecs' notices go to stderr, each once, one line each,
//     "TOOL: FILE: notice": the decoder's (at open and what its rows let
//     pass under --fail-on, FILE the input), then the encoder's (FILE the
//     output). A file that is refused gets none of them.
//
// With --no-replace an existing OUTPUT is refused in step 1 (exit 7,
// kExistsReason), and the rename of step 6 never replaces: a file that
// appeared at OUTPUT during the run is refused the same way and kept.
// A read-only OUTPUT (os/file_access.h IsReadOnly) is never replaced,
// --overwrite or not: refused in step 1 and again right before the rename
// of step 6 (exit 7, "OUTPUT: is read-only; not replaced").
//
// With --json, standard output holds one JSON line for the file and nothing
// else (job/file_report.h): written, failed, or skipped when --no-replace
// refused an existing OUTPUT.
//
// -j (ResolvedJobs) sets the threads: with two or more the stream host
// overlaps decoding and encoding with the filter (for images of
// kStreamOverlapPixels or more; smaller ones gain nothing) and the encoder
// may use that many threads; with one everything runs on the calling thread.
//
// INPUT "-" is standard input (copied into an unnamed temporary file first
// when it cannot be read again from its start: job/input_file.h). OUTPUT
// "-" is standard output, in options.format, refused when it is a terminal;
// the encoder writes to it directly (no temporary file, no rename), so a
// failure part-way exits non-zero with bytes already gone, and the message
// says so.
//
// A run that succeeds prints nothing. With -v the informational lines
// ("in.png: 4000 x 3000", the JPEG settings, "wrote out.png") go to stdout,
// or to stderr when stdout carries the image. Notices and errors go to
// stderr, one line, naming the file and the real reason. The progress bar
// is drawn on stderr when it is a terminal and --quiet is not given.
#pragma once

#include <cstdint>
#include <string>

#include "imageio/image_codec.h"
#include "contract/host_contract.h"
#include "job/options.h"

// Why an OUTPUT is refused under --no-replace, after "OUTPUT: ".
constexpr const char* kExistsReason = "exists; --overwrite replaces it";

// How a tool runs the filter: `run` is handed the image size and the stream
// host's cells, and returns what FilterProc returns (1 done, 0 failed).
// `name` is the routine the user's message names when it returns 0.
struct FilterRunner {
    int32_t (*run)(void* context, const ImageInfo* image, RowProcCell storeRow,
                   RowProcCell fetchRow) = nullptr;
    void* context = nullptr;
    const char* name = "FilterProc";
};

// What a job that wrote its output let pass: under --fail-on none, whether
// rows were damaged or filled (a JSON line's status "damaged"), and the
// first of them from 0.
struct SharpenOutcome {
    bool damaged = false;
    int32_t firstDamagedRow = -1;
};

// Runs the job for options.input -> options.output and returns the exit
// code. `tool` prefixes every message on stderr ("lmfocus"). `codecs`: the
// codec table the files are opened by (the real one, or a test's).
// `outcome`, when given, is filled in for a job that wrote its output.
int SharpenFile(const std::string& tool, const ToolOptions& options, const FilterRunner& runner,
                const std::vector<Codec>& codecs = Codecs(), SharpenOutcome* outcome = nullptr);
