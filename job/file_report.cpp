// The --json line of one file (rules in file_report.h).
#include "job/file_report.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none starts
// there (a stray continuation byte, an overlong or cut-off form, a
// surrogate, or beyond U+10FFFF).
size_t Utf8Length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned long point = 0;
    // C0, C1 and F5 upward are left out. With C2 as the lowest two-byte lead the smallest point is
    // U+0080, so the overlong test further down needs to look at lengths 3 and 4 only.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to text[at + length - 1]. A sequence that ends
    // exactly at the end of the text passes.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E3 81 82 starts as 0x3, becomes 0xC1, then 0x3042.
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    // The lead byte alone cannot settle these: E0 80 80 decodes to 0 and is overlong, and F4 90 80
    // 80 decodes to 0x110000, past the last code point.
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
    return length;
}

// These words go into both the JSON line and the record, and ReadRecordLine matches them against
// its own table, so a changed or added word has to be changed there too.
const char* StatusWord(FileStatus status) {
    switch (status) {
        case FileStatus::Written: return "written";
        case FileStatus::Damaged: return "damaged";
        case FileStatus::Skipped: return "skipped";
        case FileStatus::Failed: break;
    }
    return "failed";
}

// A negative value means not known and becomes a bare null; 0 is printed as a number.
std::string Number(int32_t value) { return value < 0 ? "null" : std::to_string(value); }

}  // namespace

// The result is valid UTF-8 whatever bytes come in: sound sequences are copied whole, and the rest
// is replaced or escaped.
std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8Length(text, i);
            if (length == 0) {
                json += "\\ufffd";
                ++i;
            } else {
                json.append(text, i, length);
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"': json += "\\\""; break;
            case '\\': json += "\\\\"; break;
            case '\n': json += "\\n"; break;
            case '\r': json += "\\r"; break;
            case '\t': json += "\\t"; break;
            case '\b': json += "\\b"; break;
            case '\f': json += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    json += escaped;
                } else {
                    json += static_cast<char>(c);
                }
        }
    }
    return json + "\"";
}

std::string ShownInput(const std::string& input, Language language) {
    // Only the exact text "-" stands for the stream; other names are shown unchanged.
    return input == "-" ? Render(Msg("standard-input"), language) : input;
}

std::string ShownOutput(const std::string& output, Language language) {
    return output == "-" ? Render(Msg("standard-output"), language) : output;
}

std::string SaidReason(const FileReport& report, Language language) {
    // Built from the inside out: the reason, then the sentence about incomplete output around it,
    // then the output's name in front. A reason about the input gets no name here.
    std::string said = Render(report.reason, language);
    if (report.partialOutput) said = Render(Msg("output-incomplete", {{"reason", said}}), language);
    return report.about == Subject::Output ? ShownOutput(report.output, language) + ": " + said : said;
}

std::string JsonLine(const FileReport& report) {
    char seconds[32];
    // A negative time is written as 0.000, so the field is a number even when no time was taken.
    std::snprintf(seconds, sizeof seconds, "%.3f", report.seconds < 0 ? 0.0 : report.seconds);
    // Governs both "code" and "reason", so they are either both strings or both null. A written
    // file has null for both even if its report carries a reason; a damaged one keeps its reason.
    const bool reasoned = report.status != FileStatus::Written && !report.reason.empty();
    // A skipped file's reason is its output's: the name is the line's own.
    const std::string reason = report.status == FileStatus::Skipped ? Render(report.reason, Language::English)
                                                                    : SaidReason(report, Language::English);
    // Input and output appear as given, "-" included, not in the words of ShownInput. JsonString
    // escapes newlines, so the object stays on one line.
    return "{\"input\":" + JsonString(report.input) + ",\"output\":" + JsonString(report.output) +
           ",\"status\":\"" + StatusWord(report.status) + "\",\"code\":" +
           (reasoned ? JsonString(report.reason.id) : std::string("null")) +
           ",\"reason\":" + (reasoned ? JsonString(reason) : std::string("null")) +
           ",\"row\":" + Number(report.firstBrokenRow) +
           ",\"width\":" + Number(report.width) + ",\"height\":" + Number(report.height) +
           ",\"seconds\":" + seconds + "}\n";
}

namespace {

// A record's fields: tab-separated, each with "\\", tab, newline and
// carriage return escaped, so that a field holds any bytes.
std::string Escaped(const std::string& text) {
    // Afterwards no raw tab or newline is left, so Fields can split on tabs and a record stays one
    // line. The backslash needs escaping too, or a backslash followed by "t" in a path would come
    // back as a tab.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    // Starts with one field, so n raw tabs give n + 1 fields; empty fields, also at the end, are
    // kept and positions stay fixed.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            // Takes the escaped character along with its backslash, so that the second of two
            // backslashes does not start a new escape. A character without a special meaning
            // stands for itself, which also covers the backslash.
            const char e = line[++i];
            fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

bool ToNumber(const std::string& text, long long& value) {
    // strtoll converts nothing in an empty text and leaves end at the terminator, so without this
    // test an empty field would pass as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    // The number must fill the field: "-1" passes, "12x" does not.
    return *end == '\0';
}

// ReadRecordLine demands this exact text, so a change of the field layout needs a new name here
// for records of the former layout to be refused.
const char kRecordName[] = "lmfocus-outcome-2";

// A message as record fields, in no language: its id, its number of
// arguments, then each argument's name, kind and content: "s" and the
// plain value, "e" or "w" and a system's error number (errno, Win32), "m"
// and the nested message, or "l" (a list) or "o" (its alternatives), the
// number of messages and each message.
void AddMessageFields(const Message& message, std::string& line) {
    // Each field brings its own leading tab, so this appends to a line that already has fields. Id
    // "a" with one plain argument n = v adds the fields a, 1, n, s, v.
    line += "\t" + Escaped(message.id) + "\t" + std::to_string(message.args.size());
    for (const MessageArg& arg : message.args) {
        line += "\t" + Escaped(arg.name);
        switch (arg.kind) {
            case MessageArg::Kind::Plain: line += "\ts\t" + Escaped(arg.value); break;
            case MessageArg::Kind::SystemErrno: line += "\te\t" + Escaped(arg.value); break;
            case MessageArg::Kind::SystemWin32: line += "\tw\t" + Escaped(arg.value); break;
            case MessageArg::Kind::Nested:
                line += "\tm";
                // "m" carries no count, so the reader expects one message after it; an empty
                // Message is written when there is none.
                AddMessageFields(arg.messages.empty() ? Message() : arg.messages.front(), line);
                break;
            case MessageArg::Kind::Listed:
            case MessageArg::Kind::Either:
                // The count goes first because the items vary in length and nothing marks their
                // end; an empty list is just a 0.
                line += std::string(arg.kind == MessageArg::Kind::Either ? "\to\t" : "\tl\t") +
                        std::to_string(arg.messages.size());
                for (const Message& item : arg.messages) AddMessageFields(item, line);
                break;
        }
    }
}

// Messages nest this deep at most in a record; deeper is no record of ours.
constexpr int kMaxMessageDepth = 16;

// A count field: a whole number no larger than the fields left, as each
// counted item takes at least one.
bool ReadCount(const std::vector<std::string>& f, size_t& at, size_t& count) {
    long long value = 0;
    // The test of at comes first so that the subtraction cannot wrap below zero. With 13 fields
    // and the count in field 12, nothing follows and only 0 is accepted.
    if (at >= f.size() || !ToNumber(f[at], value) || value < 0 ||
        static_cast<unsigned long long>(value) > f.size() - at - 1) {
        return false;
    }
    count = static_cast<size_t>(value);
    ++at;
    return true;
}

bool ReadMessageFields(const std::vector<std::string>& f, size_t& at, int depth, Message& message) {
    size_t args = 0;
    // The outermost message has depth 0, so depth 16 is still read and 17 refused, which bounds
    // the recursion for any input. On success at stands just past the message's last field; on
    // failure the message may be half filled.
    if (depth > kMaxMessageDepth || at >= f.size()) return false;
    message.id = f[at++];
    if (!ReadCount(f, at, args)) return false;
    for (size_t i = 0; i < args; ++i) {
        if (at + 1 >= f.size()) return false;
        MessageArg arg;
        arg.name = f[at++];
        const std::string kind = f[at++];
        if (kind == "s") {
            if (at >= f.size()) return false;
            arg.value = f[at++];
        } else if (kind == "e" || kind == "w") {
            long long number = 0;
            // The number is only checked here; the argument keeps it as text, the form in which
            // AddMessageFields writes it.
            if (at >= f.size() || !ToNumber(f[at], number)) return false;
            arg.kind = kind == "e" ? MessageArg::Kind::SystemErrno : MessageArg::Kind::SystemWin32;
            arg.value = f[at++];
        } else if (kind == "m") {
            arg.kind = MessageArg::Kind::Nested;
            arg.messages.emplace_back();
            if (!ReadMessageFields(f, at, depth + 1, arg.messages.back())) return false;
        } else if (kind == "l" || kind == "o") {
            arg.kind = kind == "l" ? MessageArg::Kind::Listed : MessageArg::Kind::Either;
            size_t items = 0;
            if (!ReadCount(f, at, items)) return false;
            // ReadCount has limited items to the fields left, so a damaged count cannot ask for a
            // huge allocation.
            arg.messages.resize(items);
            for (Message& item : arg.messages) {
                if (!ReadMessageFields(f, at, depth + 1, item)) return false;
            }
        } else {
            // How many fields an unknown kind takes cannot be told, so the reading cannot go on
            // past it.
            return false;
        }
        message.args.push_back(std::move(arg));
    }
    return true;
}

}  // namespace

std::string RecordLine(const FileReport& report) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", report.seconds < 0 ? 0.0 : report.seconds);
    const char about = report.about == Subject::Input ? 'i' : report.about == Subject::Output ? 'o' : '-';
    // Fields 0 to 10 have fixed places that ReadRecordLine reads by index. Only the two paths are
    // escaped, as the words and numbers before them hold no tab or backslash.
    std::string line = std::string(1, kRecordMark) + kRecordName + "\t" + StatusWord(report.status) + "\t" +
                       std::to_string(report.exitCode) + "\t" + about + "\t" + (report.partialOutput ? "1" : "0") +
                       "\t" + std::to_string(report.firstBrokenRow) + "\t" + std::to_string(report.width) + "\t" +
                       std::to_string(report.height) + "\t" + seconds + "\t" + Escaped(report.input) + "\t" +
                       Escaped(report.output);
    // Comes last because its number of fields varies.
    AddMessageFields(report.reason, line);
    return line + "\n";
}

bool ReadRecordLine(const std::string& line, FileReport& report) {
    if (line.empty() || line[0] != kRecordMark) return false;
    std::vector<std::string> f = Fields(line.substr(1));
    // Eleven fixed fields and the smallest message, an id and a count of 0, make 13. This test
    // lets the code below index f[1] to f[10] freely.
    if (f.size() < 13 || f[0] != kRecordName) return false;
    // Filled in place of the caller's report, which stays untouched unless the whole record is
    // read.
    FileReport read;
    const struct {
        const char* word;
        FileStatus status;
    } statuses[] = {{"written", FileStatus::Written}, {"damaged", FileStatus::Damaged},
                    {"skipped", FileStatus::Skipped}, {"failed", FileStatus::Failed}};
    bool known = false;
    for (const auto& s : statuses) {
        if (f[1] == s.word) {
            read.status = s.status;
            known = true;
        }
    }
    long long exitCode = 0, row = 0, width = 0, height = 0;
    if (!known || !ToNumber(f[2], exitCode) || !ToNumber(f[5], row) || !ToNumber(f[6], width) ||
        !ToNumber(f[7], height) || f[3].size() != 1 || (f[4] != "0" && f[4] != "1")) {
        return false;
    }
    read.exitCode = static_cast<int>(exitCode);
    // A letter other than "i" or "o" reads as None, for which RecordLine writes "-".
    read.about = f[3] == "i" ? Subject::Input : f[3] == "o" ? Subject::Output : Subject::None;
    read.partialOutput = f[4] == "1";
    read.firstBrokenRow = static_cast<int32_t>(row);
    read.width = static_cast<int32_t>(width);
    read.height = static_cast<int32_t>(height);
    read.seconds = std::strtod(f[8].c_str(), nullptr);
    read.input = f[9];
    read.output = f[10];
    size_t at = 11;
    // The message must end exactly at the last field; leftover fields refuse the record.
    if (!ReadMessageFields(f, at, 0, read.reason) || at != f.size()) return false;
    report = read;
    return true;
}
