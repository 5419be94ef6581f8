// Rendering a message from the catalogue (job/message.h).
#include "job/message.h"

#include <cstdlib>
#include <cstring>

#include "job/messages.h"
#include "os/console.h"
#include "os/system_text.h"

// Turns a message into words and fits the words to a terminal. Render finds the id's catalogue
// row, copies its text in the asked language and fills each placeholder through ArgValue, which
// calls Render again for the messages an argument holds, so a whole tree of messages comes out in
// one language. WrapColumns works apart from that, on finished text: it cuts the text at newlines
// and passes the lines that are too wide to WrapLine. Both measure with SequenceAt, so they agree
// on what counts as one character and how wide it is.
Language UserLanguage() { return SpeaksJapanese() ? Language::Japanese : Language::English; }

// Null when no row has the id, which Render relies on for its fallback. The scan is linear and the
// first of two equal ids wins.
const CatalogueRow* FindCatalogueRow(const std::string& id) {
    for (const CatalogueRow& row : Catalogue()) {
        if (id == row.id) return &row;
    }
    return nullptr;
}

// Reads braces by the same rule as Render: a name runs to the next "}", and a "{" that is never
// closed ends the scan. A name used twice is listed twice.
std::vector<std::string> PlaceholderNames(const char* text) {
    std::vector<std::string> names;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '{') continue;
        const char* end = std::strchr(c, '}');
        if (end == nullptr) break;
        names.emplace_back(c + 1, end);
        c = end;
    }
    return names;
}

namespace {

const MessageArg* FindArg(const Message& message, const std::string& name) {
    for (const MessageArg& arg : message.args) {
        if (arg.name == name) return &arg;
    }
    return nullptr;
}

// "a", "a and b", "a, b and c" in English; "a、b、c" in Japanese. Either:
// "a, b or c", "a・b・c".
std::string ListOf(const std::vector<std::string>& items, bool either, Language language) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            if (language == Language::Japanese) {
                out += either ? "・" : "、";
            } else {
                // With three items the first gap (i = 1) gets ", " and the last (i = 2) gets the
                // word; with two items only the word is used.
                out += i + 1 < items.size() ? ", " : either ? " or " : " and ";
            }
        }
        out += items[i];
    }
    return out;
}

// The system's own text for an error number in `language`, or "error N"
// where the system has none for it.
std::string SystemText(const MessageArg& arg, Language language) {
    const bool japanese = language == Language::Japanese;
    // The number travels as decimal text. Win32 codes are read as unsigned because some, such as
    // 2147942405 (0x80070005), do not fit a signed 32-bit int.
    const std::string text = arg.kind == MessageArg::Kind::SystemErrno
                                 ? ErrnoText(std::atoi(arg.value.c_str()), japanese)
                                 : Win32ErrorText(std::strtoul(arg.value.c_str(), nullptr, 10), japanese);
    return text.empty() ? Render(Msg("os-error-number", {{"code", arg.value}}), language) : text;
}

std::string ArgValue(const MessageArg& arg, Language language) {
    switch (arg.kind) {
        case MessageArg::Kind::Nested:
            return arg.messages.empty() ? std::string() : Render(arg.messages.front(), language);
        case MessageArg::Kind::Listed:
        case MessageArg::Kind::Either: {
            std::vector<std::string> items;
            for (const Message& item : arg.messages) items.push_back(Render(item, language));
            return ListOf(items, arg.kind == MessageArg::Kind::Either, language);
        }
        case MessageArg::Kind::SystemErrno:
        case MessageArg::Kind::SystemWin32: return SystemText(arg, language);
        case MessageArg::Kind::Plain: break;
    }
    // Only plain arguments get here, and the name alone decides: any other plain value, such as a
    // file name, must pass unchanged.
    const bool english = arg.name == "codec" || arg.name == "why";
    if (english && language == Language::Japanese) return LegacyJapanese(arg.value);
    return arg.value;
}

}  // namespace

std::string Render(const Message& message, Language language) {
    const CatalogueRow* row = FindCatalogueRow(message.id);
    if (row == nullptr) {
        // An unknown id still says something: id "x" with an argument limit of 5 becomes "x
        // limit=5".
        std::string said = message.id;
        for (const MessageArg& arg : message.args) said += " " + arg.name + "=" + ArgValue(arg, language);
        return said;
    }
    const char* text = language == Language::Japanese ? row->japanese : row->english;
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        const char* end = *c == '{' ? std::strchr(c, '}') : nullptr;
        if (end == nullptr) {
            out += *c;
            continue;
        }
        // A placeholder without an argument leaves nothing behind. Values go straight to the
        // output and are not scanned again, so braces inside a file name stay as they are.
        const MessageArg* arg = FindArg(message, std::string(c + 1, end));
        if (arg != nullptr) out += ArgValue(*arg, language);
        c = end;
    }
    return out;
}

std::string Render(const Message& message) { return Render(message, UserLanguage()); }

namespace {

// The length of the UTF-8 sequence at `c`, and whether it is shown two
// columns wide (CJK, kana, full-width forms).
size_t SequenceAt(const std::string& text, size_t at, bool& wide) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the length. A stray or invalid byte counts as 1, as does a
    // sequence cut off by the end of the text, so callers always move forward and never read past
    // the end.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (at + length > text.size()) length = 1;
    // The mask keeps the lead byte's payload bits. For the bytes E3 81 82 the length is 3 and the
    // mask 0x0F, giving 3, then 0xC1, then 0x3042, which is wide.
    uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
    return length;
}

// Japanese punctuation that never starts a line.
bool NeverStartsALine(const std::string& text, size_t at) {
    static const char* const kMarks[] = {"、", "。", "）", "」", "』", "】", "・", "：", "ー", "！", "？"};
    for (const char* mark : kMarks) {
        if (text.compare(at, std::strlen(mark), mark) == 0) return true;
    }
    return false;
}

// Japanese punctuation that never ends a line: an opening bracket, which
// goes with what follows it.
bool NeverEndsALine(const std::string& text, size_t at) {
    static const char* const kMarks[] = {"（", "「", "『", "【"};
    for (const char* mark : kMarks) {
        const size_t length = std::strlen(mark);
        // Looks at the bytes just before the break; the length test keeps the unsigned subtraction
        // from wrapping near the start.
        if (at >= length && text.compare(at - length, length, mark) == 0) return true;
    }
    return false;
}

std::string WrapLine(const std::string& line, size_t columns) {
    // A continuation lines up under the text after the line's indent.
    size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) return line;
    // A usage row ("  --quality N            text"): under its text.
    const size_t gap = line.find("  ", indent);
    // In the row above, with 80 columns, the indent is 2, the gap starts at 13 and the text at 25,
    // so continuations get 25 spaces. Text starting at half the width or later keeps the small
    // indent, which leaves room for words.
    if (indent > 0 && gap != std::string::npos) {
        const size_t text = line.find_first_not_of(' ', gap);
        if (text != std::string::npos && text < columns / 2) indent = text;
    }
    std::string out;
    std::string rest = line;
    for (;;) {
        size_t width = 0;
        size_t at = 0;
        size_t breakAt = std::string::npos;  // the last place the line may break
        bool previousWide = false;
        while (at < rest.size()) {
            bool wide = false;
            const size_t length = SequenceAt(rest, at, wide);
            if (width + (wide ? 2 : 1) > columns) break;
            // Breaking only past the indent keeps a usage row's first column whole, and makes each
            // remainder shorter than the one before, so the loop ends.
            if (at > indent && (rest[at] == ' ' || wide || previousWide) && !NeverStartsALine(rest, at) &&
                !NeverEndsALine(rest, at)) {
                breakAt = at;
            }
            width += wide ? 2 : 1;
            previousWide = wide;
            at += length;
        }
        // Either the remainder fits, or it has no place to break and goes out whole, wider than
        // asked.
        if (at >= rest.size() || breakAt == std::string::npos) return out + rest;
        std::string head = rest.substr(0, breakAt);
        while (!head.empty() && head.back() == ' ') head.pop_back();
        out += head + "\n";
        // Spaces at the break are dropped on both sides; the new indent counts towards the next
        // line's width.
        const size_t next = rest.find_first_not_of(' ', breakAt);
        rest = std::string(indent, ' ') + (next == std::string::npos ? "" : rest.substr(next));
    }
}

}  // namespace

size_t DisplayColumns(const std::string& utf8) {
    size_t width = 0;
    for (size_t at = 0; at < utf8.size();) {
        bool wide = false;
        at += SequenceAt(utf8, at, wide);
        width += wide ? 2 : 1;
    }
    return width;
}

std::string WrapColumns(const std::string& text, size_t columns) {
    std::string out;
    size_t start = 0;
    // After a final newline one empty piece is handled and adds nothing, so the text's newlines
    // are kept exactly.
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out += DisplayColumns(line) > columns ? WrapLine(line, columns) : line;
        if (end == std::string::npos) break;
        out += "\n";
        start = end + 1;
    }
    return out;
}
