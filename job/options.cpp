// The tools' command line: the option table, and the parser, the usage text
// and the children's arguments that read it.
#include "job/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

#include "job/exit_codes.h"
#include "job/message.h"
#include "job/sharpen_file.h"
#include "threads/threads.h"

namespace {

// The usage's second column starts here; a longer first column is followed
// by two spaces (in Japanese, by a new line).
constexpr size_t kHelpColumn = 25;

// The terminal's width the Japanese usage is wrapped to (the English is laid
// out by hand within it).
constexpr size_t kUsageColumns = 80;

using V = OptionValue;
constexpr uint64_t none = 0;

// name, short name, value, value name, lo, hi, traits, member, also sets, help, manual
const OptionRow kOptions[] = {
    // Handed on only when given (qualityGiven), so that each child keeps its
    // own JPEG input's quality.
    {"--quality", nullptr, V::Number, "N", 1, 100, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.jpegQuality; }, &ToolOptions::qualityGiven,
     "help-quality",
     "JPEG and lossy WebP quality, 1 to 100.\n"
     "Default for JPEG: a JPEG input's own, as its quantisation tables show; for\n"
     "any other input, 92.\n"
     "Default for WebP: libwebp's own, 75."},
    {"--lossless", nullptr, V::Flag, "", none, none, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.webpLossless; }, nullptr,
     "help-lossless",
     "Write a WebP output lossless.\n"
     "This is the default unless the input is lossy (JPEG, or a lossy WebP)."},
    {"--lossy", nullptr, V::Flag, "", none, none, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.webpLossy; }, nullptr,
     "help-lossy",
     "Write a WebP output lossy, at\n"
     ".BR \\-\\-quality .\n"
     "This is the default for a lossy input."},
    {"--subsampling", nullptr, V::Choice, "444|422|420|440", none, none, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.subsampling; }, nullptr,
     "help-subsampling",
     "JPEG chroma subsampling.\n"
     "Default: a JPEG input's own; for any other input 4:4:4 at quality 90 and\n"
     "above, else 4:2:0."},
    {"--progressive", nullptr, V::Flag, "", none, none, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.jpegProgressive; }, nullptr,
     "help-progressive",
     "Write a progressive JPEG.\n"
     "A progressive JPEG input gives a progressive output without it."},
    {"--compression", nullptr, V::Number, "N", 0, 9, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.pngCompression; }, nullptr,
     "help-compression",
     "PNG and TIFF compression, zlib level 0 to 9; a TIFF is written with Deflate\n"
     "and the horizontal predictor, or uncompressed at 0.\n"
     "Default: a fast setting that suits photographs."},
    {"--max-pixels", nullptr, V::Number, "N", 1, UINT64_MAX, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.maxPixels; }, nullptr,
     "help-max-pixels",
     "Refuse an input of more than\n"
     ".I N\n"
     "pixels (default 2147483647).\n"
     "An image wider than 76695819 pixels is always refused: the filter's working\n"
     "block of 28 \\(mu width + 700 bytes must fit in 2 GiB."},
    {"--max-input-bytes", nullptr, V::Number, "N", 1, UINT64_MAX, 0,
     [](ToolOptions& o) -> OptionField { return &o.maxInputBytes; }, nullptr,
     "help-max-input-bytes",
     "An INPUT of\n"
     ".B \\-\n"
     "that is a pipe (or anything else that cannot be read again from its start)\n"
     "is first copied to an unnamed temporary file; refuse it when it holds more\n"
     "than\n"
     ".I N\n"
     "bytes (default 1073741824, 1 GiB)."},
    {"--fail-on", nullptr, V::Choice, "warning|damage|none", none, none, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.failOn; }, nullptr,
     "help-fail-on",
     "How damaged an input may be and still be sharpened.\n"
     ".B warning\n"
     "refuses an input at any warning of its decoder.\n"
     ".BR damage ,\n"
     "the default, refuses an input whose pixels are missing or damaged, and\n"
     "accepts with a notice what leaves every pixel intact, such as stray bytes\n"
     "between JPEG markers or a damaged ancillary PNG chunk.\n"
     ".B none\n"
     "writes what can be decoded: rows that cannot be read are filled (grey in a\n"
     "JPEG, black in a PNG or BMP) and a notice names the first damaged row."},
    {"--quiet", "-q", V::Flag, "", none, none, kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.quiet; }, nullptr,
     "help-quiet",
     "No progress bar and no informational lines.\n"
     "Errors, and notices of what an output format cannot keep, still go to\n"
     "standard error."},
    {"--verbose", "-v", V::Flag, "", none, none, kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.verbose; }, nullptr,
     "help-verbose",
     "Say the JPEG quality and subsampling chosen for a JPEG output, and why."},
    {"--jobs", "-j", V::Number, "N", 1, 1024, kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.jobs; }, nullptr,
     "help-jobs",
     "Use up to\n"
     ".I N\n"
     "threads or processes, 1 to 1024 (default: the number of processors).\n"
     "One file runs its decoder, the filter and its encoder side by side; a batch\n"
     "sharpens up to\n"
     ".I N\n"
     "files at once.\n"
     ".B \\-j 1\n"
     "does everything on one thread.\n"
     "The bytes written are the same for any\n"
     ".IR N ."},
    {"--output-dir", "-o", V::Folder, "DIR", none, none, kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.outputDir; }, nullptr,
     "help-output-dir",
     "Write each\n"
     ".I INPUT\n"
     "into the folder\n"
     ".IR DIR ."},
    {"--beside", nullptr, V::Flag, "", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.beside; }, nullptr,
     "help-beside",
     "Write each\n"
     ".I INPUT\n"
     "(a folder: its pictures) beside itself as\n"
     ".IR NAME \\-sharp. EXT ."},
    {"--format", nullptr, V::Choice, "png|jpeg|bmp|tiff|webp", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.format; }, nullptr,
     "help-format",
     "The format of the outputs of\n"
     ".B \\-o\n"
     "and\n"
     ".BR \\-\\-beside ,\n"
     "and of an\n"
     ".I OUTPUT\n"
     "of\n"
     ".BR \\- .\n"
     "Default: each input's own, keeping its extension.\n"
     ".B jpg\n"
     "and\n"
     ".B jpe\n"
     "stand for\n"
     ".BR jpeg ,\n"
     ".B dib\n"
     "for\n"
     ".BR bmp ,\n"
     ".B tif\n"
     "for\n"
     ".BR tiff ."},
    {"--overwrite", nullptr, V::Flag, "", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.overwrite; }, nullptr,
     "help-overwrite",
     "With\n"
     ".BR \\-o :\n"
     "replace outputs that exist; without it they are left alone.\n"
     "An output is replaced only once its new image is whole, and a read-only\n"
     "file is never replaced."},
    // Not handed on: the batch writes each file's line itself.
    {"--json", nullptr, V::Flag, "", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.json; }, nullptr,
     "help-json",
     "Describe each file on standard output as one JSON object on a line of its\n"
     "own, with the members\n"
     ".BR input ,\n"
     ".BR output ,\n"
     ".B status\n"
     ".RB ( written ,\n"
     ".BR skipped ,\n"
     ".B damaged\n"
     "or\n"
     ".BR failed ),\n"
     ".B code\n"
     "(the reason's message id, stable across versions and languages),\n"
     ".B reason\n"
     "(always in English),\n"
     ".B row\n"
     "(the first row that is not whole, counted from 1),\n"
     ".BR width ,\n"
     ".B height\n"
     "and\n"
     ".BR seconds ,\n"
     "for scripts and job engines."},
    {"--help", "-h", V::Flag, "", none, none, kAlone | kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.help; }, nullptr,
     "help-help",
     "Print the usage and exit."},
    {"--version", "-V", V::Flag, "", none, none, kAlone | kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.version; }, nullptr,
     "help-version",
     "Print the version of\n"
     ".BR lmfocus ,\n"
     "the versions of libpng, libjpeg-turbo and zlib it was built with and the\n"
     "SIMD level in use, and exit."},
    {"--module", nullptr, V::Text, "DLL", none, none, kModuleHost,
     [](ToolOptions& o) -> OptionField { return &o.module; }, nullptr,
     "help-module"},
    {"--options", nullptr, V::Text, "DIR", none, none, kModuleHost,
     [](ToolOptions& o) -> OptionField { return &o.optionsDir; }, &ToolOptions::showOptions,
     "help-options"},
    {"--no-pause", nullptr, V::Flag, "", none, none, kModuleHost,
     [](ToolOptions& o) -> OptionField { return &o.noPause; }, nullptr,
     "help-no-pause"},
    // Given by the batch to its children (see options.h); not in the usage.
    {"--no-replace", nullptr, V::Flag, "", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.noReplace; }, nullptr,
     ""},
    {"--record", nullptr, V::Flag, "", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.record; }, nullptr,
     ""},
};

// A whole decimal number in lo..hi, nothing around it, of at most 20
// digits (as many as the largest 64-bit number has; more leading zeros are
// refused).
bool ParseNumber(const std::string& text, uint64_t lo, uint64_t hi, uint64_t& value) {
    if (text.size() > 20) return false;
    uint64_t parsed = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, parsed);
    if (result.ec != std::errc() || result.ptr != end || parsed < lo || parsed > hi) return false;
    value = parsed;
    return true;
}

// The words of a choice, from its value name "a|b|c".
std::vector<std::string> Words(const char* valueName) {
    std::vector<std::string> words(1);
    for (const char* c = valueName; *c != '\0'; ++c) {
        if (*c == '|') {
            words.emplace_back();
        } else {
            words.back() += *c;
        }
    }
    return words;
}

// The word a choice is written back as; empty for a value no word gives.
// Subsampling: "4:2:0" as the option spells it, "420".
std::string ToWord(Subsampling value) {
    if (value == Subsampling::Auto) return "";
    std::string digits;
    for (const char* c = SubsamplingName(value); *c != '\0'; ++c) {
        if (*c != ':') digits += *c;
    }
    return digits;
}

// What a choice's word stands for; false for a word it does not know.
bool FromWord(const std::string& word, Subsampling& value) {
    for (Subsampling s : {Subsampling::S444, Subsampling::S422, Subsampling::S420, Subsampling::S440}) {
        if (word == ToWord(s)) {
            value = s;
            return true;
        }
    }
    return false;
}

// The format --format names, as the codec table calls it.
bool FromWord(const std::string& word, FileFormat& value) {
    value = FormatNamed(word);
    return value != FileFormat::Unknown;
}

std::string ToWord(FileFormat value) {
    if (value == FileFormat::Unknown) return "";
    std::string word = FormatName(value);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// --fail-on's words, in FailLevel's order.
const char* const kFailLevelWords[] = {"warning", "damage", "none"};

bool FromWord(const std::string& word, FailLevel& value) {
    for (FailLevel level : {FailLevel::Warning, FailLevel::Damage, FailLevel::None}) {
        if (word == kFailLevelWords[static_cast<int>(level)]) {
            value = level;
            return true;
        }
    }
    return false;
}

// The default, damage, is written as nothing: a child's default is the same.
std::string ToWord(FailLevel value) {
    return value == FailLevel::Damage ? std::string() : kFailLevelWords[static_cast<int>(value)];
}

// What a bad value gets: "NAME takes <what>, not 'VALUE'".
// Why `value` is refused for `row` (spelt `arg`).
Message RefusedValue(const OptionRow& row, const std::string& arg, const std::string& value) {
    if (row.value == OptionValue::Number) {
        if (row.hi == UINT64_MAX) {
            return Msg("usage-number-at-least", {{"option", arg}, {"lo", std::to_string(row.lo)}, {"value", value}});
        }
        return Msg("usage-number-range", {{"option", arg}, {"lo", std::to_string(row.lo)},
                                          {"hi", std::to_string(row.hi)}, {"value", value}});
    }
    if (row.value == OptionValue::Choice) {
        std::vector<Message> words;
        for (const std::string& word : Words(row.valueName)) words.push_back(Word(word));
        return Msg("usage-choice", {{"option", arg}, Either("words", words), {"value", value}});
    }
    return Msg("usage-folder", {{"option", arg}, {"value", value}});
}

// Sets `row`'s member from `value` (the option spelt `arg`); false with
// `error`.
bool SetValue(const OptionRow& row, const std::string& arg, const std::string& value, ToolOptions& options,
              Message& error) {
    const OptionField field = row.field(options);
    bool ok = true;
    switch (row.value) {
        case OptionValue::Flag: break;  // takes no value
        case OptionValue::Number: {
            uint64_t number = 0;
            ok = ParseNumber(value, row.lo, row.hi, number);
            if (!ok) break;
            if (int* const* small = std::get_if<int*>(&field)) {
                **small = static_cast<int>(number);
            } else {
                *std::get<uint64_t*>(field) = number;
            }
            break;
        }
        case OptionValue::Choice:
            if (Subsampling* const* subsampling = std::get_if<Subsampling*>(&field)) {
                ok = FromWord(value, **subsampling);
            } else if (FailLevel* const* level = std::get_if<FailLevel*>(&field)) {
                ok = FromWord(value, **level);
            } else {
                ok = FromWord(value, *std::get<FileFormat*>(field));
            }
            break;
        case OptionValue::Folder:
            ok = !value.empty();
            if (ok) *std::get<std::string*>(field) = value;
            break;
        case OptionValue::Text: *std::get<std::string*>(field) = value; break;
    }
    if (!ok) {
        error = RefusedValue(row, arg, value);
        return false;
    }
    if (row.alsoSets != nullptr) options.*row.alsoSets = true;
    return true;
}

// Whether `row` was given in `options` (a flag set, a number inside its
// range, a value a word stands for, a name), and its value as the parser
// reads it. `options` is a copy: the members are reached for writing.
bool Given(const OptionRow& row, ToolOptions options, std::string& value) {
    if (row.alsoSets != nullptr && !(options.*row.alsoSets)) return false;
    const OptionField field = row.field(options);
    switch (row.value) {
        case OptionValue::Flag: return *std::get<bool*>(field);
        case OptionValue::Number: {
            uint64_t number = 0;
            if (const int* const* small = std::get_if<int*>(&field)) {
                if (**small < 0) return false;
                number = static_cast<uint64_t>(**small);
            } else {
                number = *std::get<uint64_t*>(field);
            }
            if (number < row.lo || number > row.hi) return false;
            value = std::to_string(number);
            break;
        }
        case OptionValue::Choice:
            if (Subsampling* const* subsampling = std::get_if<Subsampling*>(&field)) {
                value = ToWord(**subsampling);
            } else if (FailLevel* const* level = std::get_if<FailLevel*>(&field)) {
                value = ToWord(**level);
            } else {
                value = ToWord(*std::get<FileFormat*>(field));
            }
            break;
        case OptionValue::Folder:
        case OptionValue::Text: value = *std::get<std::string*>(field); break;
    }
    return !value.empty();
}

// The usage's first column for `row`: "--quality N", "-j N, --jobs N".
std::string UsageForm(const OptionRow& row) {
    const std::string value = row.value == OptionValue::Flag ? "" : std::string(" ") + row.valueName;
    const std::string form = row.name + value;
    return row.Has(kShortShown) ? row.shortName + value + ", " + form : form;
}

// The help of `row` in `language`, as the catalogue has it: the English laid
// out in lines by hand, the Japanese one paragraph a line.
std::string HelpSaid(const OptionRow& row, Language language) {
    return Render(Msg(row.help, {{"limit", std::to_string(kMaxFilterWidth)}}), language);
}

// `text`'s lines, each after the first with `indent` spaces before it.
std::string Indented(const std::string& text, size_t indent) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') out += std::string(indent, ' ');
    }
    return out;
}

// The usage's lines for `row`, its help in the second column. The English
// keeps its own line breaks; the Japanese is wrapped to the columns left
// beside the first, and starts on a line of its own after a wide first
// column.
std::string UsageLines(const OptionRow& row, Language language) {
    const std::string form = "  " + UsageForm(row);
    const bool fits = form.size() + 2 <= kHelpColumn;
    std::string help = HelpSaid(row, language);
    if (language == Language::English) {
        return form + (fits ? std::string(kHelpColumn - form.size(), ' ') : "  ") + Indented(help, kHelpColumn) +
               "\n";
    }
    help = Indented(WrapColumns(help, kUsageColumns - kHelpColumn), kHelpColumn);
    return form + (fits ? std::string(kHelpColumn - form.size(), ' ') : "\n" + std::string(kHelpColumn, ' ')) +
           help + "\n";
}

bool TakenBy(const OptionRow& row, ToolKind kind) {
    return !row.Has(kModuleHost) || kind == ToolKind::ModuleHost;
}


}  // namespace

namespace {

// An option with its value joined on: "--quality=80" gives "--quality" and
// "80"; "-j4" (a short option that takes a value) gives "-j" and "4". False
// (spelling = arg) for anything else, which is looked up as it is.
bool SplitJoinedValue(const std::string& arg, ToolKind kind, std::string& spelling, std::string& value) {
    spelling = arg;
    value.clear();
    if (arg.rfind("--", 0) == 0) {
        const size_t equals = arg.find('=');
        if (equals == std::string::npos) return false;
        spelling = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        return true;
    }
    if (arg.size() <= 2) return false;
    const OptionRow* row = FindOption(arg.substr(0, 2), kind);
    if (row == nullptr || row->value == OptionValue::Flag) return false;
    spelling = arg.substr(0, 2);
    value = arg.substr(2);
    return true;
}

}  // namespace

const std::vector<OptionRow>& OptionTable() {
    static const std::vector<OptionRow> table(std::begin(kOptions), std::end(kOptions));
    return table;
}

const OptionRow* FindOption(const std::string& arg, ToolKind kind) {
    for (const OptionRow& row : OptionTable()) {
        if (!TakenBy(row, kind)) continue;
        if (arg == row.name || (row.shortName != nullptr && arg == row.shortName)) return &row;
    }
    return nullptr;
}

namespace {

// --help or --version anywhere: it alone counts.
bool FindAloneOption(const std::vector<std::string>& args, ToolKind kind, ToolOptions& options) {
    for (const std::string& arg : args) {
        const OptionRow* row = FindOption(arg, kind);
        if (row != nullptr && row->Has(kAlone)) {
            *std::get<bool*>(row->field(options)) = true;
            return true;
        }
    }
    return false;
}

// Each option into `options` by its row, the file names into `files`.
bool ReadArguments(const std::vector<std::string>& args, ToolKind kind, ToolOptions& options,
                   std::vector<std::string>& files, Message& error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string spelling, joined;
        const bool hasJoined = SplitJoinedValue(arg, kind, spelling, joined);
        const OptionRow* row = FindOption(spelling, kind);
        if (row == nullptr) {
            error = Msg("usage-unknown-option", {{"option", arg}});
            return false;
        }
        if (row->value == OptionValue::Flag) {
            if (hasJoined) {
                error = Msg("usage-no-value", {{"option", spelling}});
                return false;
            }
            *std::get<bool*>(row->field(options)) = true;
            continue;
        }
        if (hasJoined) {
            if (!SetValue(*row, spelling, joined, options, error)) return false;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = Msg("usage-needs-value", {{"option", arg}});
            return false;
        }
        if (!SetValue(*row, arg, args[++i], options, error)) return false;
    }
    return true;
}

// The batch forms (--beside, -o DIR): one or more INPUTs, no "-".
bool TakeBatchFiles(const std::vector<std::string>& files, ToolOptions& options, Message& error) {
    if (options.beside) {
        if (!options.outputDir.empty()) {
            error = Msg("usage-beside-and-o");
            return false;
        }
        if (options.overwrite) {
            error = Msg("usage-beside-overwrite");
            return false;
        }
        if (files.empty()) {
            error = Msg("usage-beside-no-input");
            return false;
        }
    } else if (files.empty()) {
        error = Msg("usage-o-no-input");
        return false;
    }
    if (std::find(files.begin(), files.end(), kStandardStream) != files.end()) {
        error = Msg("usage-batch-standard-input");
        return false;
    }
    options.inputs = files;
    return true;
}

// The classic form: INPUT and OUTPUT, OUTPUT "-" with --format and no --json.
bool TakeClassicFiles(const std::vector<std::string>& files, ToolOptions& options, Message& error) {
    const bool toStandardOutput = files.size() == 2 && files[1] == kStandardStream;
    if (toStandardOutput && options.format == FileFormat::Unknown) {
        error = Msg("usage-standard-output-format");
        return false;
    }
    if (toStandardOutput && options.json) {
        error = Msg("usage-json-standard-output");
        return false;
    }
    if (!toStandardOutput && options.format != FileFormat::Unknown) {
        error = Msg("usage-format-classic");
        return false;
    }
    if (options.overwrite) {
        error = Msg("usage-overwrite-classic");
        return false;
    }
    if (files.size() != 2) {
        error = files.size() < 2 ? Msg("usage-two-files") : Msg("usage-too-many-files", {{"file", files[2]}});
        return false;
    }
    options.input = files[0];
    options.output = files[1];
    return true;
}

}  // namespace

bool ParseToolOptions(const std::vector<std::string>& args, ToolKind kind, ToolOptions& options,
                      Message& error) {
    options = ToolOptions{};
    if (FindAloneOption(args, kind, options)) return true;
    std::vector<std::string> files;
    if (!ReadArguments(args, kind, options, files, error)) return false;
    if (options.encode.webpLossless && options.encode.webpLossy) {
        error = Msg("usage-lossless-and-lossy");
        return false;
    }
    if (options.showOptions) {
        if (!files.empty() || !options.outputDir.empty()) {
            error = Msg("usage-options-files");
            return false;
        }
        return true;
    }
    if (options.beside || !options.outputDir.empty()) return TakeBatchFiles(files, options, error);
    return TakeClassicFiles(files, options, error);
}

int ResolvedJobs(const ToolOptions& options) {
    return options.jobs > 0 ? options.jobs : ProcessorCount();
}

namespace {

// The usage's last lines: each exit code and its words, from the table.
std::string ExitCodeLines(ToolKind kind, Language language) {
    std::string text = Render(Msg("usage-exit-codes"), language) + "\n";
    for (const ExitCodeRow& row : kExitCodeTable) {
        if (row.moduleHostOnly && kind != ToolKind::ModuleHost) continue;
        text += "  " + std::to_string(row.code) + "  " + Render(Msg(row.id), language) + "\n";
    }
    return WrapColumns(text, 78);
}

}  // namespace

std::string OptionHelp(const OptionRow& row) {
    std::string help = HelpSaid(row, Language::English);
    std::replace(help.begin(), help.end(), '\n', ' ');
    return help;
}

namespace {

// The usage's forms: "usage: lmfocus [options] INPUT OUTPUT" and the others
// under it.
std::string UsageForms(const std::string& program, ToolKind kind, Language language) {
    const bool host = kind == ToolKind::ModuleHost;
    const std::string head = Render(Msg("usage-head"), language) + " ";
    const std::string under(DisplayColumns(head), ' ');
    const std::string tool = program + (host ? " [--module DLL]" : "");
    std::string text = head + tool + " [options] INPUT OUTPUT\n";
    text += under + tool + " [options] -o DIR INPUT...\n";
    text += under + tool + " [options] --beside INPUT...\n";
    if (host) text += under + program + " [--module DLL] --options DIR\n";
    return text;
}

// The usage in `language`: the forms, what the tool does, each option of
// the table and the exit codes.
std::string Usage(const std::string& program, ToolKind kind, Language language) {
    std::string about = Render(Msg("usage-about"), language);
    if (language != Language::English) about = WrapColumns(about, kUsageColumns - 2);
    std::string text = UsageForms(program, kind, language) + "  " + Indented(about, 2) + "\n";
    for (const OptionRow& row : OptionTable()) {
        if (TakenBy(row, kind) && row.help[0] != '\0') text += UsageLines(row, language);
    }
    return text + ExitCodeLines(kind, language);
}

}  // namespace

std::string ToolUsage(const std::string& program, ToolKind kind) {
    return Usage(program, kind, Language::English);
}

std::string UsageError(const std::string& program, const Message& error) {
    return program + ": " + Render(error) + "\n" + Render(Msg("usage-try-help", {{"program", program}})) + "\n";
}

std::vector<std::string> HandedArguments(const ToolOptions& options) {
    std::vector<std::string> args;
    for (const OptionRow& row : OptionTable()) {
        std::string value;
        if (!row.Has(kHanded) || !Given(row, options, value)) continue;
        args.push_back(row.name);
        if (row.value != OptionValue::Flag) args.push_back(value);
    }
    return args;
}

std::string ToolUsageSaid(const std::string& program, ToolKind kind) {
    return Usage(program, kind, UserLanguage());
}
