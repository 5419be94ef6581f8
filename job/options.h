// The tools' shared command line.
//
//   TOOL [options] INPUT OUTPUT        the classic form: one file; INPUT
//                                      "-" is standard input, OUTPUT "-"
//                                      standard output (--format names it)
//   TOOL [options] -o DIR INPUT...     a batch: each INPUT into DIR
//   filterhost.exe [--module DLL] --options DIR   the module's options
//                                      dialog instead of a filter run
//
// The options are the rows of one table (OptionTable, in options.cpp): each
// says once its spellings, its value and their range, the member of
// ToolOptions it sets, its help in the usage text (an id of the catalogue,
// job/catalogue.cpp, in both languages) and its manual page entry, whether a
// batch hands it on to its children, and which tool takes it. The parser,
// the usage text, the manual page and the children's command lines are all
// read from it.
//
// An option's value follows it as the next argument, or joined to it:
// "--quality=80" for any option with a value, "-j4" for a short one. "--"
// ends the options, so a file may be named "-x.png" (a lone "-" is always a
// file name: the standard stream). A hidden
// --no-replace makes the classic form refuse an existing OUTPUT, even one
// that appears while the file is being made: the batch gives it to its
// child processes unless --overwrite was asked for. A hidden --record makes
// the classic form hand its outcome record on standard error
// (job/file_report.h's RecordLine) in place of its failure's line: the
// batch gives it to every child.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "imageio/image_codec.h"
#include "job/message.h"

// The name that stands for standard input (as INPUT) or output (as OUTPUT).
constexpr const char* kStandardStream = "-";

// The most bytes INPUT "-" may bring when it has to be copied (a pipe): 1 GiB.
constexpr uint64_t kDefaultMaxInputBytes = 1ull << 30;

struct ToolOptions {
    std::string input;   // UTF-8; the classic form
    std::string output;  // UTF-8; the classic form
    std::vector<std::string> inputs;  // the batch form's INPUTs
    std::string outputDir;            // -o DIR; empty: the classic form
    bool beside = false;              // --beside: each INPUT into NAME-sharp.EXT beside it
    FileFormat format = FileFormat::Unknown;  // --format; Unknown: each input's own
    bool overwrite = false;  // --overwrite
    bool noReplace = false;  // --no-replace (hidden)
    bool record = false;     // --record (hidden): a batch child's outcome record on stderr
    int jobs = 0;            // -j; 0: ProcessorCount()
    EncodeOptions encode;
    bool qualityGiven = false;  // --quality; else a JPEG input's (job/jpeg_choice.h)
    uint64_t maxPixels = 2147483647u;
    uint64_t maxInputBytes = kDefaultMaxInputBytes;  // INPUT "-" copied from a pipe
    FailLevel failOn = FailLevel::Damage;  // --fail-on
    bool quiet = false;
    bool verbose = false;       // -v
    bool json = false;          // --json: one JSON object per file on stdout (job/file_report.h)
    bool help = false;
    bool version = false;       // --version, -V
    // filterhost.exe only.
    std::string module;      // empty: the default module
    std::string optionsDir;  // with showOptions
    bool showOptions = false;
    bool noPause = false;    // --no-pause: no wait for a key in a console of its own
};

// Which options a tool takes: the shared ones, or those plus --module and
// --options.
enum class ToolKind { Native, ModuleHost };

// How an option takes its value.
enum class OptionValue {
    Flag,    // none: the option sets a bool
    Number,  // a whole decimal number in lo..hi
    Choice,  // one of the words of valueName ("png|jpeg|bmp")
    Folder,  // a folder's name, not empty
    Text,    // any text
};

// The member of ToolOptions an option sets.
using OptionField = std::variant<bool*, int*, uint64_t*, std::string*, Subsampling*, FileFormat*, FailLevel*>;

// What else an option is, as bits of OptionRow::traits.
enum OptionTrait : unsigned {
    kShortShown = 1,  // the usage names shortName too (-j, -o, -q)
    kHanded = 2,      // a batch hands it to each child as it was given
    kAlone = 4,       // anywhere on the line, it alone counts (--help, --version)
    kModuleHost = 8,  // filterhost.exe's only
};

// One option: everything the tools know of it.
struct OptionRow {
    const char* name;       // "--jobs"
    const char* shortName;  // "-j", or nullptr
    OptionValue value;
    const char* valueName;  // the value in the usage ("N", "DIR"); a Choice's words
    uint64_t lo, hi;        // a Number's range; outside it, the member means "not given"
    unsigned traits;        // OptionTrait bits
    OptionField (*field)(ToolOptions& options);
    bool ToolOptions::*alsoSets;  // a bool the option sets as well, or nullptr
    const char* help;       // its help in the usage: a catalogue id ("help-quality"); "": hidden
    const char* manual = nullptr;  // its entry's text in the manual page (roff); nullptr: the help's English

    bool Has(OptionTrait trait) const { return (traits & trait) != 0; }
};

// The options of both tools, in the order the usage lists them.
const std::vector<OptionRow>& OptionTable();

// The help of `row` in English as the usage has it (the widest image
// filled in), in one line: the manual page's text for a row without one.
std::string OptionHelp(const OptionRow& row);

// The row a tool of `kind` takes for the spelling `arg`, or null.
const OptionRow* FindOption(const std::string& arg, ToolKind kind);

// Parses args (argv[1..], UTF-8). False with `error` (a message of the
// catalogue, one line, no usage)
// for an unknown option, a missing or bad value, or the wrong number of
// file names (two without -o, at least one with it), --overwrite without
// -o, --format in the classic form unless OUTPUT is "-" (where it is
// required), or "-" among a batch's INPUTs. --help and --version win over
// everything else.
bool ParseToolOptions(const std::vector<std::string>& args, ToolKind kind, ToolOptions& options,
                      Message& error);

// -j as given, or the processors when it was not.
int ResolvedJobs(const ToolOptions& options);

// The usage text of `program` ("lmfocus", "filterhost"), ending in a newline.
std::string ToolUsage(const std::string& program, ToolKind kind);

// The usage as --help prints it: in the user's language, Japanese wrapped
// to 80 display columns (job/message.h's WrapColumns).
std::string ToolUsageSaid(const std::string& program, ToolKind kind);

// What a bad command line gets on stderr: two lines, the problem and where
// the full text is ("lmfocus: unknown option '--x'", "try 'lmfocus --help'").
// In the process's language (job/message.h's Render).
std::string UsageError(const std::string& program, const Message& error);

// The options a batch hands to each of its children, as the parser reads
// them back: the rows marked handed, in the table's order, each that was
// given (a flag that is set, a value inside its range, a chosen word).
std::vector<std::string> HandedArguments(const ToolOptions& options);
