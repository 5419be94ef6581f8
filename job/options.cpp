// Parsing the tools' command line into ToolOptions.
#include "job/options.h"

#include "threads/threads.h"
#include "job/sharpen_file.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A whole decimal number in lo..hi, nothing around it.
bool ParseNumber(const std::string& text, uint64_t lo, uint64_t hi, uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || parsed < lo || parsed > hi) return false;
    value = parsed;
    return true;
}

bool TakesValue(const std::string& name, ToolKind kind) {
    if (name == "--quality" || name == "--subsampling" || name == "--compression" ||
        name == "--max-pixels" || name == "-j" || name == "--jobs" || name == "-o" ||
        name == "--output-dir" || name == "--format") {
        return true;
    }
    return kind == ToolKind::ModuleHost && (name == "--module" || name == "--options");
}

// Applies one option with a value; false with `error`.
bool SetValue(const std::string& name, const std::string& value, ToolOptions& options,
              std::string& error) {
    uint64_t number = 0;
    if (name == "--quality") {
        if (!ParseNumber(value, 1, 100, number)) {
            error = "--quality takes a whole number from 1 to 100, not '" + value + "'";
            return false;
        }
        options.encode.jpegQuality = static_cast<int>(number);
    } else if (name == "--subsampling") {
        if (value != "444" && value != "420") {
            error = "--subsampling takes 444 or 420, not '" + value + "'";
            return false;
        }
        options.encode.subsampling = value == "444" ? Subsampling::S444 : Subsampling::S420;
    } else if (name == "--compression") {
        if (!ParseNumber(value, 0, 9, number)) {
            error = "--compression takes a whole number from 0 to 9, not '" + value + "'";
            return false;
        }
        options.encode.pngCompression = static_cast<int>(number);
    } else if (name == "--max-pixels") {
        if (!ParseNumber(value, 1, UINT64_MAX, number)) {
            error = "--max-pixels takes a whole number of at least 1, not '" + value + "'";
            return false;
        }
        options.maxPixels = number;
    } else if (name == "-j" || name == "--jobs") {
        if (!ParseNumber(value, 1, 1024, number)) {
            error = name + " takes a whole number from 1 to 1024, not '" + value + "'";
            return false;
        }
        options.jobs = static_cast<int>(number);
    } else if (name == "-o" || name == "--output-dir") {
        if (value.empty()) {
            error = name + " takes a folder, not ''";
            return false;
        }
        options.outputDir = value;
    } else if (name == "--format") {
        options.format = FormatNamed(value);
        if (options.format == FileFormat::Unknown) {
            error = "--format takes png, jpeg or bmp, not '" + value + "'";
            return false;
        }
    } else if (name == "--module") {
        options.module = value;
    } else {  // --options
        options.optionsDir = value;
        options.showOptions = true;
    }
    return true;
}

}  // namespace

bool ParseToolOptions(const std::vector<std::string>& args, ToolKind kind, ToolOptions& options,
                      std::string& error) {
    options = ToolOptions{};
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
    }
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (TakesValue(arg, kind)) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            if (!SetValue(arg, args[++i], options, error)) return false;
        } else if (arg == "--progressive") {
            options.encode.jpegProgressive = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--overwrite") {
            options.overwrite = true;
        } else if (arg == "--no-replace") {
            options.noReplace = true;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (options.showOptions) {
        if (!files.empty() || !options.outputDir.empty()) {
            error = "--options takes no INPUT or OUTPUT";
            return false;
        }
        return true;
    }
    if (!options.outputDir.empty()) {
        if (files.empty()) {
            error = "name one or more INPUT files for -o";
            return false;
        }
        options.inputs = files;
        return true;
    }
    if (options.format != FileFormat::Unknown) {
        error = "--format is for the batch form (-o DIR); OUTPUT's extension names its format";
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
    if (host) text += "       " + program + " [--module DLL] --options DIR\n";
    text +=
        "  sharpens INPUT (PNG, JPEG or BMP) with the 3x3 sharpen filter into OUTPUT,\n"
        "  whose extension names its format: .png, .jpg/.jpeg or .bmp. OUTPUT is\n"
        "  replaced only once the whole new image is written; it may be INPUT.\n"
        "  With -o, each INPUT goes into DIR under its own name, several at once;\n"
        "  one failing file does not stop the others.\n"
        "  --quality N            JPEG quality 1..100 (default 92)\n"
        "  --subsampling 444|420  JPEG chroma subsampling (default 444 at quality >= 90,\n"
        "                         else 420)\n"
        "  --progressive          progressive JPEG\n"
        "  --compression N        PNG compression 0..9 (default: a fast level)\n"
        "  --max-pixels N         refuse an input of more pixels (default 2147483647);\n"
        "                         wider than " + std::to_string(kMaxFilterWidth) +
        " is always refused: the filter's\n"
        "                         block of 28 * width + 700 bytes must fit 2 GiB\n"
        "  --quiet                no progress bar, no informational lines (errors, and\n"
        "                         notes on what a format cannot keep, still go to stderr)\n"
        "  -j N, --jobs N         1..1024 (default: the number of processors): one file\n"
        "                         runs decoding, filter and encoding side by side; a\n"
        "                         batch runs up to N files at once\n"
        "  -o DIR, --output-dir DIR  write each INPUT into the existing folder DIR\n"
        "  --format png|jpeg|bmp  with -o: outputs in that format (default: each\n"
        "                         input's own, keeping its extension)\n"
        "  --overwrite            with -o: replace existing outputs (else they are\n"
        "                         left alone and reported as failed)\n"
        "  --help                 this text\n";
    if (host) {
        text +=
            "  --module DLL           filter module (default: LM_FOCUS.dll beside filterhost.exe)\n"
            "  --options DIR          show the module's options dialog; settings file in DIR\n";
    }
    text += "exit codes: 0 done, 1 usage, 2 input missing or unreadable,\n"
            "  3 input not decodable, damaged or too large,\n  " +
            std::string(host ? "4 module does not load, 5 module lacks an entry point,\n  " : "") +
            "6 filter failed, 7 output cannot be written,\n"
            "  8 some files of a batch failed (the others were written); when every\n"
            "  file of a batch failed for the same reason, that reason's code\n";
    return text;
}
