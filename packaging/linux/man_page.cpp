// lm_man_page TEMPLATE OUTPUT: the manual page of lmfocus, the template
// (lmfocus.1.in) with its OPTIONS entries made from the option table
// (job/options.h: each row's forms and manual text) and its EXIT STATUS
// entries from the exit-code table (job/exit_codes.h), so that what an
// option or an exit code is, is written once.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "job/exit_codes.h"
#include "job/options.h"

namespace {

// Text as roff shows it: hyphens as \-, a line never starting with a
// control character.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// An entry's head: ".BI \-\-quality " N"", ".BR \-q ", " \-\-quiet".
std::string Head(const OptionRow& row) {
    const bool shortShown = row.Has(kShortShown);
    const std::string name = Roff(row.name);
    if (row.value == OptionValue::Flag) {
        return shortShown ? ".BR " + Roff(row.shortName) + " \", \" " + name : ".B " + name;
    }
    if (row.value == OptionValue::Choice) {
        std::string words;
        for (const char* c = row.valueName; *c != '\0'; ++c) words += *c == '|' ? std::string(" | ") : std::string(1, *c);
        return ".BR " + name + " \" \" " + words;
    }
    const std::string value = Roff(row.valueName);
    if (shortShown) {
        return ".BR " + Roff(row.shortName) + " \" \\fI" + value + "\\fR, \" " + name + " \" \\fI" + value + "\\fR\"";
    }
    return ".BI " + name + " \" " + value + "\"";
}

std::string Options() {
    std::string text;
    for (const OptionRow& row : OptionTable()) {
        if (row.Has(kModuleHost) || row.help[0] == '\0') continue;  // filterhost's own, or hidden
        text += ".TP\n" + Head(row) + "\n" + (row.manual != nullptr ? row.manual : Roff(OptionHelp(row))) + "\n";
    }
    return text;
}

std::string ExitStatus() {
    std::string text;
    for (const ExitCodeRow& row : kExitCodeTable) {
        if (row.moduleHostOnly) continue;
        text += ".TP\n.B " + std::to_string(row.code) + "\n" + row.manual + "\n";
    }
    return text;
}

bool Replace(std::string& text, const std::string& mark, const std::string& by) {
    const size_t at = text.find(mark + "\n");
    if (at == std::string::npos) return false;
    text.replace(at, mark.size() + 1, by);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lm_man_page TEMPLATE OUTPUT\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string page = read.str();
    if (!in || !Replace(page, "@OPTIONS@", Options()) || !Replace(page, "@EXIT_STATUS@", ExitStatus())) {
        std::fprintf(stderr, "lm_man_page: %s is no manual page template\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << page;
    return out.good() ? 0 : 1;
}
