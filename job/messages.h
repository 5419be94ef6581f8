// The Japanese of texts still made as English phrases below the job (parts
// of the image codecs' errors and notices): a table of {English, Japanese}
// pairs, applied to a codec's text inside a message of the catalogue
// (job/message.h, LegacyJapanese). The tools print every line as a
// rendered message; none is put through it (os/console.h's message filter
// is no longer set).
//
// Porting a text here onto the catalogue: give it an id and a row in
// job/catalogue.cpp (English, Japanese, "{name}" arguments), make it with
// Msg(id, args) where it is known, and delete its pair here.
//
// An entry is a message fragment with numbered placeholders (%1, %2, ...)
// for what varies: file names, numbers, the system's or a library's own
// text. Localized rewrites each line of a text: from the left, at each
// place a fragment may start (the line's start, or after a space or "\r"),
// the most specific entry that matches (the most fixed text) is put in
// Japanese, and what its placeholders matched is rewritten in turn and put
// where the Japanese has them. What no entry matches stays as it is
// (English): a message added later without an entry is still shown. Tool
// names, file names, option spellings, numbers and the system's text are
// never in an entry's fixed text, so they pass through unchanged; a line
// that starts with "{" (a JSON line) is left alone; Japanese text is never
// matched, so Localized(Localized(x)) == Localized(x) (a batch re-prints its
// children's lines).
//
// Matching: a placeholder takes the shortest text that lets the rest match,
// never one holding ": " (the separator of "TOOL: FILE: reason"), and a
// placeholder that starts an entry is never empty; the entry's last
// placeholder, when nothing follows it, takes the rest of the line. An
// entry that ends in fixed text matches only up to the end of the line or a
// following ": ".
#pragma once

#include <string>
#include <vector>

struct MessagePair {
    const char* english;
    const char* japanese;
};

// The catalogue, in no particular order.
const std::vector<MessagePair>& MessageCatalogue();

// `text` (one line or several, "\n" between) in Japanese as far as the
// catalogue goes.
std::string Localized(const std::string& text);

// One text an image codec gave in English (a message of the catalogue's
// argument "codec", job/message.h) in Japanese as far as the phrase table
// goes; kept until the codecs make their texts as messages of their own.
std::string LegacyJapanese(const std::string& text);
