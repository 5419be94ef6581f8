// The tools' command line: the option table, and the parser, the usage text
// and the children's arguments that read it.
#include "job/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

#include "job/sharpen_file.h"
#include "threads/threads.h"

namespace {

// The usage's second column starts here; a longer first column is followed
// by two spaces.
constexpr size_t kHelpColumn = 25;

// Where the usage says the widest image the filter takes.
const char* const kMaxWidthHere = "{max width}";

using V = OptionValue;
constexpr uint64_t none = 0;

// name, short name, value, value name, lo, hi, traits, member, also sets, help
const OptionRow kOptions[] = {
    // Handed on only when given (qualityGiven), so that each child keeps its
    // own JPEG input's quality.
    {"--quality", nullptr, V::Number, "N", 1, 100, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.jpegQuality; }, &ToolOptions::qualityGiven,
     "JPEG and lossy WebP quality 1..100 (default for JPEG:\n"
     "a JPEG input's own, as its tables show, else 92; for\n"
     "WebP: libwebp's own, 75)"},
    {"--lossless", nullptr, V::Flag, "", none, none, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.webpLossless; }, nullptr,
     "WebP output lossless (default: lossless, unless the\n"
     "input is lossy: JPEG or lossy WebP)"},
    {"--lossy", nullptr, V::Flag, "", none, none, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.webpLossy; }, nullptr,
     "WebP output lossy, at --quality"},
    {"--subsampling", nullptr, V::Choice, "444|422|420|440", none, none, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.subsampling; }, nullptr,
     "JPEG chroma subsampling (default: a JPEG\n"
     "input's own; else 444 at quality >= 90, else 420)"},
    {"--progressive", nullptr, V::Flag, "", none, none, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.jpegProgressive; }, nullptr,
     "progressive JPEG (a progressive input stays progressive)"},
    {"--compression", nullptr, V::Number, "N", 0, 9, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.encode.pngCompression; }, nullptr,
     "PNG and TIFF compression 0..9 (default: a fast level;\n"
     "TIFF: Deflate with its predictor, 0 none)"},
    {"--max-pixels", nullptr, V::Number, "N", 1, UINT64_MAX, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.maxPixels; }, nullptr,
     "refuse an input of more pixels (default 2147483647);\n"
     "wider than {max width} is always refused: the filter's\n"
     "block of 28 * width + 700 bytes must fit 2 GiB"},
    {"--max-input-bytes", nullptr, V::Number, "N", 1, UINT64_MAX, 0,
     [](ToolOptions& o) -> OptionField { return &o.maxInputBytes; }, nullptr,
     "INPUT '-' from a pipe is first copied to a temporary\n"
     "file: refuse more than N bytes (default 1073741824)"},
    {"--fail-on", nullptr, V::Choice, "warning|damage|none", none, none, kHanded,
     [](ToolOptions& o) -> OptionField { return &o.failOn; }, nullptr,
     "what refuses an input:\n"
     "warning: any flaw the image libraries warn of;\n"
     "damage (default): missing or damaged pixels, while\n"
     "flaws that leave every pixel whole (stray bytes, data\n"
     "after the last row, a damaged ancillary chunk) pass\n"
     "with a note; none: write what decodes, rows that\n"
     "cannot be read filled (JPEG grey, else black)"},
    {"--quiet", "-q", V::Flag, "", none, none, kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.quiet; }, nullptr,
     "no progress bar and no batch summary (errors, and\n"
     "notes on what a format cannot keep, still go to stderr)"},
    {"--verbose", "-v", V::Flag, "", none, none, kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.verbose; }, nullptr,
     "say the image's size, the file written and the JPEG\n"
     "quality and subsampling chosen, and why (without -o)"},
    {"--jobs", "-j", V::Number, "N", 1, 1024, kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.jobs; }, nullptr,
     "1..1024 (default: the number of processors): one file\n"
     "runs decoding, filter and encoding side by side; a\n"
     "batch runs up to N files at once"},
    {"--output-dir", "-o", V::Folder, "DIR", none, none, kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.outputDir; }, nullptr,
     "write each INPUT into the folder DIR (made when its\n"
     "parent folder exists)"},
    {"--beside", nullptr, V::Flag, "", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.beside; }, nullptr,
     "write each INPUT (a folder: its pictures) beside itself\n"
     "as NAME-sharp.EXT, or NAME-sharp (2).EXT and so on:\n"
     "no file is ever replaced"},
    {"--format", nullptr, V::Choice, "png|jpeg|bmp|tiff|webp", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.format; }, nullptr,
     "OUTPUT '-': its format (required); with -o or --beside:\n"
     "outputs in that format (default: each input's own,\n"
     "keeping its extension); jpg, jpe, dib, tif name them too"},
    {"--overwrite", nullptr, V::Flag, "", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.overwrite; }, nullptr,
     "with -o: replace existing outputs (else they are\n"
     "skipped); a read-only file is never replaced"},
    // Not handed on: the batch writes each file's line itself.
    {"--json", nullptr, V::Flag, "", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.json; }, nullptr,
     "one JSON object per file on stdout (input, output,\n"
     "status, reason, width, height, seconds) and nothing\n"
     "else there"},
    {"--help", "-h", V::Flag, "", none, none, kAlone | kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.help; }, nullptr,
     "this text"},
    {"--version", "-V", V::Flag, "", none, none, kAlone | kShortShown,
     [](ToolOptions& o) -> OptionField { return &o.version; }, nullptr,
     "the version, the filter's SIMD path and the image\n"
     "libraries' versions"},
    {"--module", nullptr, V::Text, "DLL", none, none, kModuleHost,
     [](ToolOptions& o) -> OptionField { return &o.module; }, nullptr,
     "filter module (default: LM_FOCUS.dll beside filterhost.exe)"},
    {"--options", nullptr, V::Text, "DIR", none, none, kModuleHost,
     [](ToolOptions& o) -> OptionField { return &o.optionsDir; }, &ToolOptions::showOptions,
     "show the module's options dialog; settings file in DIR"},
    {"--no-pause", nullptr, V::Flag, "", none, none, kModuleHost,
     [](ToolOptions& o) -> OptionField { return &o.noPause; }, nullptr,
     "started from Explorer (a console of its own): do not\n"
     "wait for a key at the end"},
    // Given by the batch to its children (see options.h); not in the usage.
    {"--no-replace", nullptr, V::Flag, "", none, none, 0,
     [](ToolOptions& o) -> OptionField { return &o.noReplace; }, nullptr,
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
std::string WhatItTakes(const OptionRow& row) {
    if (row.value == OptionValue::Number) {
        if (row.hi == UINT64_MAX) return "a whole number of at least " + std::to_string(row.lo);
        return "a whole number from " + std::to_string(row.lo) + " to " + std::to_string(row.hi);
    }
    if (row.value == OptionValue::Choice) {
        const std::vector<std::string> words = Words(row.valueName);
        std::string text = words[0];
        for (size_t i = 1; i < words.size(); ++i) text += (i + 1 < words.size() ? ", " : " or ") + words[i];
        return text;
    }
    return "a folder";
}

// Sets `row`'s member from `value` (the option spelt `arg`); false with
// `error`.
bool SetValue(const OptionRow& row, const std::string& arg, const std::string& value, ToolOptions& options,
              std::string& error) {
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
        error = arg + " takes " + WhatItTakes(row) + ", not '" + value + "'";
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

// The usage's lines for `row`, its help in the second column.
std::string UsageLines(const OptionRow& row) {
    std::string form = "  " + UsageForm(row);
    form += form.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - form.size(), ' ') : "  ";
    std::string help = row.help;
    const size_t here = help.find(kMaxWidthHere);
    if (here != std::string::npos) {
        help.replace(here, std::string(kMaxWidthHere).size(), std::to_string(kMaxFilterWidth));
    }
    std::string text = form;
    for (char c : help) {
        text += c;
        if (c == '\n') text += std::string(kHelpColumn, ' ');
    }
    return text + "\n";
}

bool TakenBy(const OptionRow& row, ToolKind kind) {
    return !row.Has(kModuleHost) || kind == ToolKind::ModuleHost;
}

const char* const kBatchStandardInput =
    "INPUT '-' (standard input) is for the one-file form: INPUT OUTPUT";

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

bool ParseToolOptions(const std::vector<std::string>& args, ToolKind kind, ToolOptions& options,
                      std::string& error) {
    options = ToolOptions{};
    for (const std::string& arg : args) {
        const OptionRow* row = FindOption(arg, kind);
        if (row != nullptr && row->Has(kAlone)) {
            *std::get<bool*>(row->field(options)) = true;
            return true;
        }
    }
    std::vector<std::string> files;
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
            error = "unknown option '" + arg + "'";
            return false;
        }
        if (row->value == OptionValue::Flag) {
            if (hasJoined) {
                error = spelling + " takes no value";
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
            error = arg + " needs a value";
            return false;
        }
        if (!SetValue(*row, arg, args[++i], options, error)) return false;
    }
    const bool standardInput = std::find(files.begin(), files.end(), kStandardStream) != files.end();
    if (options.encode.webpLossless && options.encode.webpLossy) {
        error = "--lossless and --lossy ask for opposite WebP codings; give one";
        return false;
    }
    if (options.showOptions) {
        if (!files.empty() || !options.outputDir.empty()) {
            error = "--options takes no INPUT or OUTPUT";
            return false;
        }
        return true;
    }
    if (options.beside) {
        if (!options.outputDir.empty()) {
            error = "--beside and -o both say where outputs go; give one";
            return false;
        }
        if (options.overwrite) {
            error = "--beside never replaces a file; it takes no --overwrite";
            return false;
        }
        if (files.empty()) {
            error = "name one or more INPUT files or folders for --beside";
            return false;
        }
        if (standardInput) {
            error = kBatchStandardInput;
            return false;
        }
        options.inputs = files;
        return true;
    }
    if (!options.outputDir.empty()) {
        if (files.empty()) {
            error = "name one or more INPUT files for -o";
            return false;
        }
        if (standardInput) {
            error = kBatchStandardInput;
            return false;
        }
        options.inputs = files;
        return true;
    }
    const bool toStandardOutput = files.size() == 2 && files[1] == kStandardStream;
    if (toStandardOutput && options.format == FileFormat::Unknown) {
        error = "OUTPUT '-' (standard output) needs --format png, jpeg, bmp, tiff or webp";
        return false;
    }
    if (toStandardOutput && options.json) {
        error = "--json writes to standard output, which OUTPUT '-' holds; give an OUTPUT file";
        return false;
    }
    if (!toStandardOutput && options.format != FileFormat::Unknown) {
        error = "--format is for OUTPUT '-' and the batch forms (-o DIR, --beside); OUTPUT's extension names "
                "its format";
        return false;
    }
    if (options.overwrite) {
        error = "--overwrite is for the batch form (-o DIR); an OUTPUT is always replaced";
        return false;
    }
    if (files.size() != 2) {
        error = files.size() < 2 ? "name an INPUT and an OUTPUT file"
                                 : "too many file names: '" + files[2] + "'";
        return false;
    }
    options.input = files[0];
    options.output = files[1];
    return true;
}

int ResolvedJobs(const ToolOptions& options) {
    return options.jobs > 0 ? options.jobs : ProcessorCount();
}

std::string ToolUsage(const std::string& program, ToolKind kind) {
    const bool host = kind == ToolKind::ModuleHost;
    std::string text = "usage: " + program + (host ? " [--module DLL]" : "") +
                       " [options] INPUT OUTPUT\n";
    text += "       " + program + (host ? " [--module DLL]" : "") + " [options] -o DIR INPUT...\n";
    text += "       " + program + (host ? " [--module DLL]" : "") + " [options] --beside INPUT...\n";
    if (host) text += "       " + program + " [--module DLL] --options DIR\n";
    text +=
        "  sharpens INPUT (PNG, JPEG, BMP, TIFF or WebP) with the 3x3 sharpen filter\n"
        "  into OUTPUT, whose extension names its format: .png, .jpg/.jpeg, .bmp,\n"
        "  .tif/.tiff or .webp. OUTPUT is replaced only once the whole new image is\n"
        "  written; it may be INPUT.\n"
        "  INPUT '-' reads standard input; OUTPUT '-' writes standard output (not a\n"
        "  terminal) in the format --format names. Nothing is printed on success\n"
        "  unless -v; notices and errors go to stderr.\n"
        "  An option's value may follow it or be joined: --quality=80, -j4.\n"
        "  With -o, each INPUT goes into DIR under its own name, several at once;\n"
        "  one failing file does not stop the others. --beside does the same with\n"
        "  each output beside its INPUT.\n";
    for (const OptionRow& row : OptionTable()) {
        if (TakenBy(row, kind) && row.help[0] != '\0') text += UsageLines(row);
    }
    text += "exit codes: 0 done, 1 usage, 2 input missing or unreadable,\n"
            "  3 input not decodable, damaged or too large,\n  " +
            std::string(host ? "4 module does not load, 5 module lacks an entry point,\n  " : "") +
            "6 filter failed, 7 output cannot be written,\n"
            "  8 some files of a batch failed (the others were written); when every\n"
            "  file of a batch failed for the same reason, that reason's code\n" +
            std::string(host ? "  9 the module crashed (nothing written)\n" : "");
    return text;
}

std::string UsageError(const std::string& program, const std::string& error) {
    return program + ": " + error + "\ntry '" + program + " --help'\n";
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
