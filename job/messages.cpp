// The phrase table the image codecs' English texts once went through, now
// empty, and the line rewriter (rules in messages.h). Every message is a row
// of the catalogue, made by id.
#include "job/messages.h"

#include <algorithm>

namespace {

// Every text once here is a catalogue row now (job/catalogue.cpp,
// job/catalogue_codecs.cpp): the table is empty, and the matcher below goes
// with it.
const std::vector<MessagePair> kCatalogue;

// One entry, split at its placeholders: text[0] %n[0] text[1] %n[1] ...
// text[k]; text[0] and text[k] may be empty.
struct Pattern {
    std::vector<std::string> text;
    std::vector<int> slot;  // the placeholder numbers, 1-based
    const char* japanese;
    size_t fixed = 0;       // the length of the fixed text: more is more specific
};

Pattern Parse(const MessagePair& pair) {
    Pattern pattern;
    pattern.japanese = pair.japanese;
    pattern.text.emplace_back();
    for (const char* c = pair.english; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] >= '1' && c[1] <= '9') {
            pattern.slot.push_back(c[1] - '0');
            pattern.text.emplace_back();
            ++c;
        } else {
            pattern.text.back() += *c;
            ++pattern.fixed;
        }
    }
    return pattern;
}

// The catalogue as patterns, the most specific first.
const std::vector<Pattern>& Patterns() {
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> all;
        for (const MessagePair& pair : MessageCatalogue()) all.push_back(Parse(pair));
        std::stable_sort(all.begin(), all.end(),
                         [](const Pattern& a, const Pattern& b) { return a.fixed > b.fixed; });
        return all;
    }();
    return patterns;
}

bool HasSeparator(const std::string& line, size_t from, size_t to) {
    const size_t found = line.find(": ", from);
    return found != std::string::npos && found + 1 < to;
}

// Matches text[piece..] of `pattern` against `line` from `at`; true with
// the placeholders' values and the end of the match.
bool MatchFrom(const Pattern& pattern, size_t piece, const std::string& line, size_t at,
               std::vector<std::string>& values, size_t& end) {
    const std::string& text = pattern.text[piece];
    if (line.compare(at, text.size(), text) != 0) return false;
    at += text.size();
    if (piece == pattern.slot.size()) {  // no placeholder after this text
        if (at != line.size() && line.compare(at, 2, ": ") != 0) return false;
        end = at;
        return true;
    }
    if (piece + 1 == pattern.slot.size() && pattern.text[piece + 1].empty()) {
        values[piece] = line.substr(at);  // the last placeholder: the rest of the line
        end = line.size();
        return true;
    }
    // The shortest value that lets the rest match, without ": " (a
    // placeholder first in the entry is never empty).
    const std::string& next = pattern.text[piece + 1];
    for (size_t found = line.find(next, at + (piece == 0 && text.empty() ? 1 : 0)); found != std::string::npos;
         found = line.find(next, found + 1)) {
        if (HasSeparator(line, at, found)) return false;
        values[piece] = line.substr(at, found - at);
        if (MatchFrom(pattern, piece + 1, line, found, values, end)) return true;
    }
    return false;
}

// The Japanese of `pattern` with its placeholders' values, each in turn
// localized.
std::string LocalizedLine(const std::string& line);

std::string Fill(const Pattern& pattern, const std::vector<std::string>& values) {
    std::string out;
    for (const char* c = pattern.japanese; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] >= '1' && c[1] <= '9') {
            const size_t n = static_cast<size_t>(c[1] - '1');
            for (size_t i = 0; i < pattern.slot.size(); ++i) {
                if (static_cast<size_t>(pattern.slot[i] - 1) == n) out += LocalizedLine(values[i]);
            }
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

std::string LocalizedLine(const std::string& line) {
    if (!line.empty() && line[0] == '{') return line;  // a JSON line
    std::string out;
    size_t copied = 0;
    size_t at = 0;
    while (at < line.size()) {
        // A fragment starts at the line's start or after a space or "\r".
        const bool start = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\r';
        bool matched = false;
        if (start && line[at] != ' ') {
            for (const Pattern& pattern : Patterns()) {
                std::vector<std::string> values(pattern.slot.size());
                size_t end = 0;
                if (!MatchFrom(pattern, 0, line, at, values, end)) continue;
                out += line.substr(copied, at - copied);
                out += Fill(pattern, values);
                copied = at = end;
                matched = true;
                break;
            }
        }
        if (!matched) ++at;
    }
    return out + line.substr(copied);
}

}  // namespace

const std::vector<MessagePair>& MessageCatalogue() {
    return kCatalogue;
}

std::string Localized(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out += LocalizedLine(text.substr(start));
            break;
        }
        out += LocalizedLine(text.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return out;
}

std::string LegacyJapanese(const std::string& text) { return Localized(text); }
