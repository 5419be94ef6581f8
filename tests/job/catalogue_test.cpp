// The catalogue of messages (job/catalogue.cpp): each id once, with its
// English and its Japanese, both naming the same arguments; rendering puts
// the arguments in as they are, whatever they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "job/file_report.h"
#include "job/message.h"
#include "os/file_access.h"
#include "os/system_text.h"

#if !defined(_WIN32)
#include <locale.h>
#endif

namespace {

TEST(Catalogue, EachIdHasBothLanguagesWithTheSameArguments) {
    std::set<std::string> seen;
    for (const CatalogueRow& row : Catalogue()) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(seen.insert(row.id).second) << "twice";
        ASSERT_NE(row.english, nullptr);
        ASSERT_NE(row.japanese, nullptr);
        EXPECT_STRNE(row.english, "");
        EXPECT_STRNE(row.japanese, "");
        std::vector<std::string> english = PlaceholderNames(row.english);
        std::vector<std::string> japanese = PlaceholderNames(row.japanese);
        std::sort(english.begin(), english.end());
        std::sort(japanese.begin(), japanese.end());
        EXPECT_EQ(english, japanese) << row.english << " / " << row.japanese;
    }
}

// A file name that reads as a message stays a file name; an id the
// catalogue lacks (a record from another version) is still said.
TEST(Catalogue, ArgumentsAreNeverTranslated) {
    const Message wrote = Msg("said-wrote", {{"file", "standard output.png"}});
    EXPECT_EQ(Render(wrote, Language::English), "wrote standard output.png");
    EXPECT_EQ(Render(wrote, Language::Japanese), "書き出しました: standard output.png");
    const Message shared = Msg("output-shared", {{"output", "exists; --overwrite replaces it"}, {"other", "{other}"}});
    EXPECT_EQ(Render(shared, Language::Japanese),
              "exists; --overwrite replaces it: {other} の出力と同じです。二度は書き出しません");
    EXPECT_EQ(Render(Msg("no-such-id", {{"n", "3"}}), Language::Japanese), "no-such-id n=3");
    EXPECT_EQ(ShownOutput("-", Language::Japanese), "標準出力");
    EXPECT_EQ(ShownOutput("standard output", Language::Japanese), "standard output");
}

// A message inside another is said in the same language; a list joins its
// messages as the language lists things; a library's own text passes as it
// was written. The same values always give the same words.
TEST(Catalogue, NestedAndListedArgumentsRenderInTheMessagesLanguage) {
    const Message cut = Msg("png-truncated", {Nested("where", Msg("png-after-row", {{"row", "213"}}))});
    const Message filled = Msg("codec-rows-filled-black", {Nested("why", cut), {"from", "214"}, {"to", "400"}});
    EXPECT_EQ(Render(filled, Language::English), "truncated PNG after row 213: rows 214 to 400 filled with black");
    EXPECT_EQ(Render(filled, Language::Japanese), "PNG が途中で切れています（行 213 の後）: 行 214～400 を黒で埋めました");
    // libpng's words, even where they read as a catalogue text, are said as
    // libpng wrote them.
    const Message library = Msg("codec-row-filled-black", {Nested("why", Msg("png-damaged", {
        Nested("where", Msg("png-at-first-row")), {"library_text", "out of memory"}})), {"row", "9"}});
    EXPECT_EQ(Render(library, Language::English), "damaged PNG before the first row: out of memory: row 9 filled with black");
    EXPECT_EQ(Render(library, Language::Japanese), "PNG が壊れています（最初の行の前）: out of memory: 行 9 を黒で埋めました");

    const struct {
        std::vector<Message> names;
        const char* english;
        const char* japanese;
    } lists[] = {
        {{Msg("name-gamma")}, "gamma dropped: BMP cannot hold them", "ガンマ を省きました: BMP には入りません"},
        {{Msg("name-gamma"), Msg("name-background")}, "gamma and background colour dropped: BMP cannot hold them",
         "ガンマ、背景色 を省きました: BMP には入りません"},
        {{Msg("name-gamma"), Msg("name-chromaticities"), Msg("name-srgb-intent")},
         "gamma, chromaticities and sRGB rendering intent dropped: BMP cannot hold them",
         "ガンマ、色度、sRGB のレンダリングインテント を省きました: BMP には入りません"},
    };
    for (const auto& list : lists) {
        const Message dropped = Msg("codec-dropped-cannot-hold-them", {Listed("what", list.names), {"format", "BMP"}});
        EXPECT_EQ(Render(dropped, Language::English), list.english);
        EXPECT_EQ(Render(dropped, Language::Japanese), list.japanese);
    }
    const Message notImage = Msg("codec-not-an-image", {Either("formats", {Word("PNG"), Word("JPEG"), Word("BMP")})});
    EXPECT_EQ(Render(notImage, Language::English), "not a PNG, JPEG or BMP file");
    EXPECT_EQ(Render(notImage, Language::Japanese), "PNG・JPEG・BMP のファイルではありません");
    // Nested inside the job's own words, as a batch child's reason comes.
    const Message refused = Msg("input-undecodable", {Nested("codec", filled)});
    EXPECT_EQ(Render(refused, Language::Japanese), Render(filled, Language::Japanese));
}

// Japanese lines are cut at 80 columns, a wide character counting two, a
// usage row's continuation under its text.
TEST(Catalogue, JapaneseIsWrappedToEightyColumns) {
    const std::string row = "  --max-pixels N         "
                            "画素数がこれより多い入力は読みません（既定 2147483647）。幅が 76695819 を超える入力は常に読みません。";
    const std::string wrapped = WrapColumns(row);
    size_t start = 0;
    size_t lines = 0;
    while (start <= wrapped.size()) {
        size_t end = wrapped.find('\n', start);
        if (end == std::string::npos) end = wrapped.size();
        const std::string line = wrapped.substr(start, end - start);
        EXPECT_LE(DisplayColumns(line), 80u) << line;
        if (lines > 0) {
            EXPECT_EQ(line.find_first_not_of(' '), 25u) << line;
        }
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 3u) << wrapped;
    EXPECT_EQ(wrapped.find("\n                         ）"), std::string::npos) << wrapped;  // no line starts with "）"
    // Nor ends with "（": the bracket goes to the next line with its text.
    const std::string bracket = WrapColumns("  --fail-on x             none: 読めた分を書き出し、読めない行は塗りつぶします（"
                                            "JPEG は灰色、ほかは黒）");
    EXPECT_EQ(bracket.find("（\n"), std::string::npos) << bracket;
    const size_t second = bracket.find('\n');
    ASSERT_NE(second, std::string::npos) << bracket;
    EXPECT_EQ(bracket.compare(bracket.find_first_not_of(' ', second + 1), std::strlen("（JPEG"), "（JPEG"), 0) << bracket;
    EXPECT_EQ(DisplayColumns("a画b"), 4u);
    const std::string english(100, 'x');
    EXPECT_EQ(WrapColumns(english), english);  // no place to break: as it is
}

// A system's error is said in the language of the message around it: the C
// library's English, or its Japanese where the system has it (glibc's in a
// ja_JP locale); a Win32 code natively has no text, and is said as its
// number, and on Windows the system's own.
TEST(Catalogue, SystemErrorsInTheLanguageRendered) {
    const Message missing = Msg("input-unopened", {Nested("why", ErrnoMessage(ENOENT))});
    EXPECT_EQ(Render(missing, Language::English), "cannot open: No such file or directory");
    EXPECT_EQ(Render(missing, Language::Japanese), "開けません: " + ErrnoText(ENOENT, true));
#if !defined(_WIN32)
    const locale_t japanese = newlocale(LC_MESSAGES_MASK, "ja_JP.UTF-8", static_cast<locale_t>(0));
    if (japanese != static_cast<locale_t>(0)) {
        freelocale(japanese);
        EXPECT_EQ(Render(missing, Language::Japanese), "開けません: そのようなファイルやディレクトリはありません");
    }
    EXPECT_EQ(Render(Msg("os-error", {SystemWin32("system", 5)}), Language::Japanese), "エラー 5");
#else
    // ERROR_ACCESS_DENIED, in the system's English ("Access denied", as the
    // system words it).
    const std::string denied = Render(Msg("os-error", {SystemWin32("system", 5)}), Language::English);
    EXPECT_EQ(denied, Win32ErrorText(5, false));
    EXPECT_NE(denied.find("ccess"), std::string::npos) << denied;
#endif
}

}  // namespace
