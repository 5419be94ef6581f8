// Messages as values. A notice, a failure or a summary is made where the
// fact is known as a Message: an id of the catalogue (job/catalogue.cpp)
// and its named arguments (file names, numbers, the system's or a
// library's own text), never as words. It is turned into words once, at the
// edge, by Render, in the language asked: the catalogue holds each id's
// English and Japanese with "{name}" where an argument goes. An argument's
// value is shown as it is, never translated and never matched; a nested
// message is rendered in the same language, a list of messages joined as
// the language lists things (os/message.h). One exception is kept while
// parts of the codecs (imageio/) and the file layer (os/) still give their
// texts as English phrases: a plain argument named "codec" or "why" is such
// a text (LegacyText's, for a codec), and in Japanese it is put through
// their phrase table (job/messages.h, LegacyJapanese); a system's own text
// in it matches no phrase and passes as it is.
//
// The value itself (Message, Msg) is os/message.h's, so that the layers
// beneath the job (os/, imageio/) can make their messages by id too; the
// catalogue and the rendering are here.
//
// Adding a message is adding one catalogue row; the catalogue test
// (tests/job/catalogue_test.cpp and tests/job/catalogue_use.cmake) fails on
// an id without both languages, an argument one language lacks or adds, an
// id no source uses, and a use of an id the catalogue does not hold.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "os/message.h"

enum class Language { English, Japanese };

// The language this process speaks (os/console.h's SpeaksJapanese: the
// tool chose it at its start; English until then).
Language UserLanguage();

// The message in `language`. An id the catalogue lacks (a record from a
// newer tool) is said as the id and its arguments.
std::string Render(const Message& message, Language language);
std::string Render(const Message& message);  // in UserLanguage()

// One catalogue row.
struct CatalogueRow {
    const char* id;
    const char* english;
    const char* japanese;
};
// Every row: the job's own (job/catalogue.cpp) and the codecs'
// (job/catalogue_codecs.cpp, CodecCatalogue).
const std::vector<CatalogueRow>& Catalogue();
const std::vector<CatalogueRow>& CodecCatalogue();
const CatalogueRow* FindCatalogueRow(const std::string& id);

// The "{name}"s of a catalogue text, in order.
std::vector<std::string> PlaceholderNames(const char* text);

// Text as the terminal shows it: lines longer than `columns` display
// columns (a wide character is two) broken at the last space or beside a
// wide character before the edge, the rest under the line's text (a usage
// row's second column); a line with no place to break stays as it is. The
// tools wrap their Japanese with it (the English is laid out by hand).
std::string WrapColumns(const std::string& text, size_t columns = 80);
size_t DisplayColumns(const std::string& utf8);

// A message in English, for a test's failure output.
inline std::ostream& operator<<(std::ostream& out, const Message& message) {
    return out << Render(message, Language::English);
}
