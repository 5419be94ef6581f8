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
        {"filterhost: cannot load filter module 'C:\\m.dll' (error 126: The specified module could not be found)",
         "filterhost: フィルタモジュール 'C:\\m.dll' を読み込めません（エラー 126: The specified module could not be "
         "found）"},
        {"out.jpg: quality 75 and 4:2:0, as the input", "out.jpg: 画質 75、4:2:0（入力と同じ）"},
        {"out.jpg: quality 60 (as asked) and 4:2:0 (as the input)", "out.jpg: 画質 60（指定どおり）、4:2:0（入力と同じ）"},
        {"\r[#####---------------]  5/20 files, 1 failed, 2.5 files/s",
         "\r[#####---------------]  5/20 ファイル、失敗 1、2.5 ファイル/秒"},
        {"filter: シャープ\n", "フィルタ: シャープ\n"},
        {"settings saved to C:\\s\\LM_FOCUS.ini\n", "設定を保存しました: C:\\s\\LM_FOCUS.ini\n"},
        // Two lines: each on its own.
        {"usage: lmfocus [options] INPUT OUTPUT\n  --quality N            JPEG and lossy WebP quality 1..100 (default for JPEG:\n",
         "使い方: lmfocus [options] INPUT OUTPUT\n  --quality N            JPEG と非可逆 WebP の画質 1..100（JPEG の既定: 入力が\n"},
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
    EXPECT_EQ(Localized("out.png: it is a folder of mine"), "out.png: it is a folder of mine");
    // The job's own messages are the catalogue's, made by id: not here.
    EXPECT_EQ(Localized("done: 5 files, 2 written, 2 skipped, 1 failed"), "done: 5 files, 2 written, 2 skipped, 1 failed");
    EXPECT_EQ(Localized("out.png: it is a folder"), "out.png: フォルダです");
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

// The usage as --help prints it in Japanese: no English left, no line
// wider than 80 columns.
TEST(Messages, UsageTextHasNoEnglishLeft) {
    SpeakJapanese(true);
    for (ToolKind kind : {ToolKind::Native, ToolKind::ModuleHost}) {
        const std::string usage = ToolUsageSaid("filterhost", kind);
        EXPECT_NE(usage.find("終了コード:"), std::string::npos) << usage;
        size_t start = 0;
        while (start < usage.size()) {
            const size_t end = usage.find('\n', start);
            const std::string line = usage.substr(start, end - start);
            EXPECT_EQ(EnglishLeft(line, {"[options]"}), "") << line;
            EXPECT_LE(DisplayColumns(line), 80u) << line;
            start = end + 1;
        }
    }
    SpeakJapanese(false);
}

}  // namespace
