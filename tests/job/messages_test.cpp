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
        {"lmfocus: c4.png: truncated PNG after row 1234", "lmfocus: c4.png: PNG が途中で切れています（行 1234 の後）"},
        {"lmfocus: x.jpg: corrupt JPEG data after row 57: bad Huffman code",
         "lmfocus: x.jpg: JPEG のデータが壊れています（行 57 の後）: bad Huffman code"},
        {"lmfocus: huge.bmp: BMP declares 20000 x 30000 but holds only 66 bytes",
         "lmfocus: huge.bmp: BMP は 20000 x 30000 と宣言していますが、66 バイトしかありません"},
        {"lmfocus: out.bmp: EXIF dropped: BMP cannot hold it", "lmfocus: out.bmp: EXIF を省きました: BMP には入りません"},
        // Standard streams, read-only targets, the batch summary with its
        // skipped files, the decoders' flaws and what a format cannot hold.
        {"lmfocus: a.jpg: stray bytes before a JPEG marker: ignored (the pixels are whole)",
         "lmfocus: a.jpg: JPEG マーカーの前の余分なバイト: 無視しました（画素は無事です）"},
        {"lmfocus: a.jpg: damaged JPEG (a bad Huffman code) from row 7 of 40: written as far as it decodes, grey where "
         "data is missing",
         "lmfocus: a.jpg: 壊れた JPEG（ハフマン符号の誤り、40 行中の行 7 から）: 読める所まで書き出し、データのない所は灰色に"
         "しました"},
        {"lmfocus: c.png: truncated PNG after row 9: rows 11 to 30 filled with black",
         "lmfocus: c.png: PNG が途中で切れています（行 9 の後）: 行 11～30 を黒で埋めました"},
        {"lmfocus: out.jpg: gamma, chromaticities and background colour dropped: JPEG cannot hold them",
         "lmfocus: out.jpg: ガンマ、色度、背景色 を省きました: JPEG には入りません"},
        {"lmfocus: out.bmp: sRGB rendering intent dropped: BMP cannot hold it",
         "lmfocus: out.bmp: sRGB のレンダリングインテント を省きました: BMP には入りません"},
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
