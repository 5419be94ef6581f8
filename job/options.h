// The tools' shared command line.
//
//   TOOL [options] INPUT OUTPUT        the classic form: one file
//   TOOL [options] -o DIR INPUT...     a batch: each INPUT into DIR
//     --quality N          JPEG quality 1..100 (default: a JPEG input's, else 92)
//     --subsampling 444|422|420|440  JPEG chroma (default: a JPEG input's,
//                          else 4:4:4 at quality >= 90, 4:2:0 below)
//     --progressive        progressive JPEG (also when the input is)
//     --compression N      PNG deflate level 0..9 (default: the codec's fast level)
//     --max-pixels N       refuse inputs of more pixels (default 2147483647)
//     --quiet              no progress bar, no informational lines
//     -v, --verbose        the classic form says the JPEG settings chosen
//     -j N, --jobs N       1..1024 (default: the processors): one file runs
//                          its stages on threads, a batch runs up to N files
//                          at once, each in a child process
//     -o DIR, --output-dir DIR   the batch form's folder
//     --format png|jpeg|bmp      batch outputs in that format (default: the
//                                input's own)
//     --overwrite          a batch replaces existing outputs (else refuses)
//     --help               the usage, on standard output
//   filterhost.exe also takes --module DLL and --options DIR (the module's
//   options dialog instead of a filter run; then no INPUT OUTPUT).
//
// "--" ends the options, so a file may be named "-x.png". A hidden
// --no-replace makes the classic form refuse an existing OUTPUT, even one
// that appears while the file is being made: the batch gives it to its
// child processes unless --overwrite was asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imageio/image_codec.h"

struct ToolOptions {
    std::string input;   // UTF-8; the classic form
    std::string output;  // UTF-8; the classic form
    std::vector<std::string> inputs;  // the batch form's INPUTs
    std::string outputDir;            // -o DIR; empty: the classic form
    FileFormat format = FileFormat::Unknown;  // --format; Unknown: each input's own
    bool overwrite = false;  // --overwrite
    bool noReplace = false;  // --no-replace (hidden)
    int jobs = 0;            // -j; 0: ProcessorCount()
    EncodeOptions encode;
    bool qualityGiven = false;  // --quality; else a JPEG input's (tool/jpeg_choice.h)
    bool verbose = false;       // -v
    uint64_t maxPixels = 2147483647u;
    bool quiet = false;
    bool help = false;
    // filterhost.exe only.
    std::string module;      // empty: the default module
    std::string optionsDir;  // with showOptions
    bool showOptions = false;
};

// Which options a tool takes: the shared ones, or those plus --module and
// --options.
enum class ToolKind { Native, ModuleHost };

// Parses args (argv[1..], UTF-8). False with `error` (one line, no usage)
// for an unknown option, a missing or bad value, or the wrong number of
// file names (two without -o, at least one with it), or --format /
// --overwrite without -o. --help wins over everything else.
bool ParseToolOptions(const std::vector<std::string>& args, ToolKind kind, ToolOptions& options,
                      std::string& error);

// -j as given, or the processors when it was not.
int ResolvedJobs(const ToolOptions& options);

// The usage text of `program` ("lmfocus", "filterhost"), ending in a newline.
std::string ToolUsage(const std::string& program, ToolKind kind);
