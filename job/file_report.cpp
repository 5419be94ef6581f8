// The --json line of one file (rules in file_report.h).
#include "job/file_report.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none starts
// there (a stray continuation byte, an overlong or cut-off form, a
// surrogate, or beyond U+10FFFF).
size_t Utf8Length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned long point = 0;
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
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
    return length;
}

const char* StatusWord(FileStatus status) {
    switch (status) {
        case FileStatus::Written: return "written";
        case FileStatus::Damaged: return "damaged";
        case FileStatus::Skipped: return "skipped";
        case FileStatus::Failed: break;
    }
    return "failed";
}

std::string Number(int32_t value) { return value < 0 ? "null" : std::to_string(value); }

}  // namespace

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

std::string JsonLine(const FileReport& report) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", report.seconds < 0 ? 0.0 : report.seconds);
    return "{\"input\":" + JsonString(report.input) + ",\"output\":" + JsonString(report.output) +
           ",\"status\":\"" + StatusWord(report.status) + "\",\"reason\":" +
           (report.status == FileStatus::Written ? std::string("null") : JsonString(report.reason)) +
           ",\"width\":" + Number(report.width) + ",\"height\":" + Number(report.height) +
           ",\"seconds\":" + seconds + "}\n";
}

std::string ReasonWithoutInput(const std::string& message, const std::string& input) {
    const std::string prefix = input + ": ";
    return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}
