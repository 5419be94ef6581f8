// A message as a value: an id of the tools' catalogue (job/catalogue.cpp)
// and its named arguments, made where the fact is known and put into words
// only at the edge (job/message.h's Render). Here, beneath the codecs and
// the job, so that every layer can make one:
//
//   Msg("input-unopened", {{"why", reason}})
//
// An argument's value is shown as it is (a file name, a number, the
// system's text); the catalogue's row says where it goes, "{why}".
#pragma once

#include <string>
#include <utility>
#include <vector>

struct MessageArg {
    std::string name;
    std::string value;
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
