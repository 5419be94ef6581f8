// The Japanese messages: real lines as the tools print them, with their
// file names, numbers and the system's text, put in Japanese by the one
// catalogue; what it does not know, JSON lines and Japanese left as they
// are; and every bad command line's error with no English left.
#include <gtest/gtest.h>

#include <string>

#include "job/message.h"
#include "job/messages.h"
#include "os/console.h"
#include "job/options.h"
#include "tests/support/english_left.h"

namespace {

TEST(Messages, RealLinesInJapanese) {
    const struct {
        const char* english;
        const char* japanese;
    } cases[] = {
        // The trailing placeholder's text is rewritten in turn.
        {"lmfocus: x.jpg: corrupt JPEG data after row 57: bad Huffman code",
         "lmfocus: x.jpg: JPEG のデータが壊れています（行 57 の後）: bad Huffman code"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Localized(c.english), c.japanese);
        // A batch re-prints its children's lines: Japanese stays as it is.
        EXPECT_EQ(Localized(c.japanese), c.japanese);
    }
}

TEST(Messages, UnknownTextJsonAndNamesStayAsTheyAre) {
    for (const char* line : {
             "lmfocus: a.png: a message nobody has put in the catalogue yet\n",
             "{\"input\": \"a.png\", \"status\": \"failed\", \"reason\": \"cannot open: No such file\"}\n",
             "a.png: 600 x 400\n",
             "it is a folder.png -> it is a folder-sharp.png\n",  // names, not the message
             "",
             "\n\n",
         }) {
        EXPECT_EQ(Localized(line), line);
    }
    // An entry matches a whole fragment: up to the end or ": ", no less.
    // (An entry with no placeholder, whichever the table still holds.)
    const MessagePair* plain = nullptr;
    for (const MessagePair& pair : MessageCatalogue()) {
        if (plain == nullptr && std::string(pair.english).find('%') == std::string::npos) plain = &pair;
    }
    ASSERT_NE(plain, nullptr);
    const std::string english = plain->english;
    EXPECT_EQ(Localized("out.png: " + english + " of mine"), "out.png: " + english + " of mine");
    // The job's own messages are the catalogue's, made by id: not here.
    EXPECT_EQ(Localized("done: 5 files, 2 written, 2 skipped, 1 failed"), "done: 5 files, 2 written, 2 skipped, 1 failed");
    EXPECT_EQ(Localized("out.png: " + english), "out.png: " + std::string(plain->japanese));
}

TEST(Messages, EveryEntryHasJapaneseWithItsPlaceholders) {
    for (const MessagePair& pair : MessageCatalogue()) {
        SCOPED_TRACE(pair.english);
        const std::string english = pair.english;
        const std::string japanese = pair.japanese;
        EXPECT_NE(english, japanese);
        EXPECT_EQ(Localized(japanese), japanese);
        for (char n = '1'; n <= '9'; ++n) {
            const std::string slot = std::string("%") + n;
            EXPECT_EQ(english.find(slot) != std::string::npos, japanese.find(slot) != std::string::npos);
        }
    }
}

}  // namespace
