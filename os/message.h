// A message as a value: an id of the tools' catalogue (job/catalogue.cpp,
// job/catalogue_codecs.cpp) and its named arguments, made where the fact is
// known and put into words only at the edge (job/message.h's Render). Here,
// beneath the codecs and the job, so that every layer can make one:
//
//   Msg("said-wrote", {{"file", name}})           a plain value
//   Msg(id, {Nested("why", error), ...})          a message inside
//   Msg(id, {Listed("what", {names...})})         a list of messages
//   Msg(id, {Either("formats", {names...})})      alternatives
//   Msg("os-error", {SystemErrno("system", errno)}) a system's error number
//
// A plain argument's value is shown as it is (a file name, a number, the
// system's or a library's text); a nested one is rendered in the same
// language as the message around it, and a listed one is its messages so
// rendered and joined as the language lists things ("a, b and c",
// "a、b、c"; alternatives "a, b or c", "a・b・c"); a system's error number
// is said as the system's text for it in that language. The catalogue's
// row says where each goes, "{why}". A batch child's record carries them
// all as they are (job/file_report.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct Message;

struct MessageArg {
    enum class Kind { Plain, Nested, Listed, Either, SystemErrno, SystemWin32 };

    MessageArg() = default;
    MessageArg(std::string argName, std::string argValue) : name(std::move(argName)), value(std::move(argValue)) {}

    std::string name;
    Kind kind = Kind::Plain;
    std::string value;              // Plain; SystemErrno, SystemWin32: the number
    std::vector<Message> messages;  // Nested: exactly one; Listed, Either: any number
};

struct Message {
    std::string id;  // empty: no message
    std::vector<MessageArg> args;

    bool empty() const { return id.empty(); }
};

inline Message Msg(const char* id, std::vector<MessageArg> args = {}) {
    Message message;
    message.id = id;
    message.args = std::move(args);
    return message;
}

inline MessageArg Nested(const char* name, Message message) {
    MessageArg arg;
    arg.name = name;
    arg.kind = MessageArg::Kind::Nested;
    arg.messages.push_back(std::move(message));
    return arg;
}

inline MessageArg Listed(const char* name, std::vector<Message> messages) {
    MessageArg arg;
    arg.name = name;
    arg.kind = MessageArg::Kind::Listed;
    arg.messages = std::move(messages);
    return arg;
}

// Alternatives, joined "a, b or c" in English, "a・b・c" in Japanese.
inline MessageArg Either(const char* name, std::vector<Message> messages) {
    MessageArg arg = Listed(name, std::move(messages));
    arg.kind = MessageArg::Kind::Either;
    return arg;
}

// An item of a list shown as it is in every language (a format's name, an
// extension).
inline Message Word(std::string text) { return Msg("name-word", {{"word", std::move(text)}}); }

// A system's error number: said as the system's own text for it in the
// language the message is rendered in (os/system_text.h), so that an
// English line or record carries the system's English and a Japanese line
// the system's Japanese. SystemErrno: the C runtime's errno; SystemWin32: a
// Win32 error code (GetLastError). Its value is the number.
inline MessageArg SystemErrno(const char* name, int code) {
    MessageArg arg(name, std::to_string(code));
    arg.kind = MessageArg::Kind::SystemErrno;
    return arg;
}

inline MessageArg SystemWin32(const char* name, unsigned long code) {
    MessageArg arg(name, std::to_string(code));
    arg.kind = MessageArg::Kind::SystemWin32;
    return arg;
}

// A codec's text still given as an English phrase, as a message: rendered
// as it is in English and through the old phrase table in Japanese
// (job/messages.h). Kept only until each codec makes its texts by id.
inline Message LegacyText(std::string text) { return Msg("codec-legacy", {{"codec", std::move(text)}}); }

// The same id with the same arguments: a notice met again is said once.
inline bool operator==(const MessageArg& a, const MessageArg& b);
inline bool operator==(const Message& a, const Message& b) { return a.id == b.id && a.args == b.args; }
inline bool operator==(const MessageArg& a, const MessageArg& b) {
    return a.name == b.name && a.kind == b.kind && a.value == b.value && a.messages == b.messages;
}
inline bool operator!=(const Message& a, const Message& b) { return !(a == b); }
