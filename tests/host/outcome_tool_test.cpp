// Outcomes and messages as a user meets them (lmfocus natively,
// filterhost.exe with the real LM_FOCUS.dll under Wine): real failures and
// notices give the same JSON (code, reason, status, row) in English and in
// Japanese, in the classic form and in a batch, whose summary says them in
// the user's words; a salvaged file is damaged in a batch too; a skipped
// file is skipped in Japanese; a file whose name reads as a message keeps
// its name; a missing file's line carries the system's own Japanese text
// and its JSON the system's English; a cut file's refusal, salvage notice
// and JSON name one row.
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "tests/host/test_files.h"
#include "tests/host/tool_runner.h"
#include "tests/support/files.h"
#include "job/exit_codes.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <locale.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

const std::vector<std::string> kEnglish = {"LMFOCUS_LANG=en"};
const std::vector<std::string> kJapanese = {"LMFOCUS_LANG=ja"};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The value of `key` in a JSON line as it is written: a string unescaped
// (enough for these lines), a number or null as written; "?" when absent.
std::string Field(const std::string& line, const std::string& key) {
    const std::string head = "\"" + key + "\":";
    size_t at = line.find(head);
    if (at == std::string::npos) return "?";
    at += head.size();
    std::string value;
    if (line[at] != '"') {
        while (at < line.size() && line[at] != ',' && line[at] != '}') value += line[at++];
        return value;
    }
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) ++at;
        value += line[at];
    }
    return value;
}

// What must be the same whatever the language and the form.
std::string Facts(const std::string& line) {
    return Field(line, "status") + " | " + Field(line, "code") + " | " + Field(line, "reason") + " | " +
           Field(line, "row");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The one JSON line of a run's standard output (filterhost's title aside).
std::string JsonOf(const ToolRun& run) {
    for (const std::string& line : Lines(run.out)) {
        if (!line.empty() && line[0] == '{') return line;
    }
    return "";
}

// The system's text for a file that is not there, in English, or in
// Japanese where the system has it (else English, as the tool then says
// it).
std::string MissingFileText(bool japanese) {
#if defined(_WIN32)
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID first = japanese ? static_cast<LANGID>(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)) : english;
    std::wstring wide;
    for (LANGID language : {first, english}) {
        wchar_t* text = nullptr;
        const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                                FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, ERROR_FILE_NOT_FOUND, language,
                                            reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length > 0) wide.assign(text, length);
        if (text != nullptr) LocalFree(text);
        if (!wide.empty()) break;
    }
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' ||
                             wide.back() == L' ' || wide.back() == L'\x3002')) {
        wide.pop_back();
    }
    return Utf8(wide);
#else
    const locale_t locale = newlocale(japanese ? LC_MESSAGES_MASK | LC_CTYPE_MASK : LC_ALL_MASK,
                                      japanese ? "ja_JP.UTF-8" : "C", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return std::strerror(ENOENT);
    const std::string text = strerror_l(ENOENT, locale);
    freelocale(locale);
    return text;
#endif
}

class OutcomeTool : public testing::Test {
  protected:
    const TempFolder scratch;
    const std::string folder = scratch.Path();
    std::string Path(const std::string& name) const { return JoinPath(folder, name); }
};

TEST_F(OutcomeTool, TheSameJsonInEveryLanguageAndForm) {
    const Pixels picture = TestPixels(64, 48, 3, 5);
    const std::vector<uint8_t> jpeg = MakeJpeg(picture, {90, 2, 2});
    const std::vector<uint8_t> png = MakePng({PNG_COLOR_TYPE_RGB, 8}, 64, 48, 11);
    ASSERT_TRUE(WriteBytes(Path("cut.jpg"), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 6 / 10))));
    ASSERT_TRUE(WriteBytes(Path("cut.png"), std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() * 6 / 10))));
    ASSERT_TRUE(WriteBytes(Path("good.png"), png));
    ASSERT_TRUE(WriteBytes(Path("text.png"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}));
    const struct {
        const char* what;
        const char* input;
        std::vector<std::string> options;
        int exitCode;
        const char* status;
        const char* code;
        bool systemText;       // the reason holds the system's text for a missing file
        const char* japanese;  // said on stderr in Japanese (a failure's or a notice's words)
    } cases[] = {
        {"missing", "missing.png", {}, kExitInputMissing, "failed", "input-unopened", true, "開けません: "},
        {"no image", "text.png", {}, kExitInputFormat, "failed", "input-undecodable", false, "のファイルではありません"},
        {"cut JPEG", "cut.jpg", {}, kExitInputFormat, "failed", "input-undecodable", false, "JPEG"},
        {"cut PNG", "cut.png", {}, kExitInputFormat, "failed", "input-undecodable", false, "PNG が途中で切れています"},
        {"cut JPEG salvaged", "cut.jpg", {"--fail-on", "none"}, kExitOk, "damaged", "rows-filled", false, "壊れた JPEG"},
        {"cut PNG salvaged", "cut.png", {"--fail-on", "none"}, kExitOk, "damaged", "rows-filled", false, "黒で埋めました"},
        {"too many pixels", "good.png", {"--max-pixels", "100"}, kExitInputFormat, "failed", "input-undecodable",
         false, "画素の PNG は上限 100"},
        {"written", "good.png", {}, kExitOk, "written", "null", false, nullptr},
    };
    const std::string out = Path("out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string facts;
        for (const auto* language : {&kEnglish, &kJapanese}) {
            const bool japanese = language == &kJapanese;
            std::vector<std::string> classic = {Tool(), "--json"};
            classic.insert(classic.end(), c.options.begin(), c.options.end());
            classic.push_back(Path(c.input));
            classic.push_back(Path("one.png"));
            const ToolRun one = RunTool(classic, *language);
            EXPECT_EQ(one.exitCode, c.exitCode) << one.err;
            const std::string line = JsonOf(one);
            EXPECT_EQ(Field(line, "status"), c.status) << line;
            EXPECT_EQ(Field(line, "code"), c.code) << line;
            if (c.japanese != nullptr && japanese) {
                EXPECT_TRUE(Contains(one.err, c.japanese)) << one.err;
            }
            // The batch: the child's record, not its words.
            std::vector<std::string> batch = {Tool(), "--json", "--overwrite", "-o", out};
            batch.insert(batch.end(), c.options.begin(), c.options.end());
            batch.push_back(Path(c.input));
            const ToolRun many = RunTool(batch, *language);
            const std::string batchLine = JsonOf(many);
            EXPECT_EQ(Facts(batchLine), Facts(line)) << batchLine << "\n" << line;
            EXPECT_EQ(Field(batchLine, "width"), Field(line, "width"));
            EXPECT_EQ(Field(batchLine, "height"), Field(line, "height"));
            // The system's own words too are English there, whatever the
            // user reads.
            if (c.systemText) {
                EXPECT_EQ(Field(line, "reason"), "cannot open: " + MissingFileText(false)) << line;
            }
            if (facts.empty()) {
                facts = Facts(line);
            } else {
                EXPECT_EQ(Facts(line), facts);  // English whatever the user reads
            }
            if (std::string(c.status) == "failed" && japanese) {
                EXPECT_TRUE(Contains(many.err, c.japanese)) << many.err;
                EXPECT_TRUE(Contains(many.err, "1 ファイル中 1 ファイルが失敗しました")) << many.err;
            }
        }
    }
}

// One row fact: the first row that is not whole, counted from 1. The
// refusal says the rows before it are whole ("after row R - 1"), the
// salvage notice names it, and both JSON lines carry it.
TEST_F(OutcomeTool, ACutFileNamesOneRow) {
    const Pixels picture = TestPixels(64, 400, 3, 9);
    const std::vector<uint8_t> jpeg = MakeJpeg(picture, {90, 2, 2});
    const std::vector<uint8_t> png = MakePng({PNG_COLOR_TYPE_RGB, 8}, 64, 400, 12);
    ASSERT_TRUE(WriteBytes(Path("cut.jpg"), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2))));
    ASSERT_TRUE(WriteBytes(Path("cut.png"), std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2))));
    for (const char* name : {"cut.jpg", "cut.png"}) {
        SCOPED_TRACE(name);
        const ToolRun refused = RunTool({Tool(), "--json", Path(name), Path("o.png")});
        ASSERT_EQ(refused.exitCode, kExitInputFormat) << refused.err;
        const std::string row = Field(JsonOf(refused), "row");
        ASSERT_NE(row, "null") << refused.out;
        const int first = std::stoi(row);
        ASSERT_GT(first, 1);
        EXPECT_TRUE(Contains(refused.err, "after row " + std::to_string(first - 1) + "\n")) << refused.err;
        const ToolRun salvaged = RunTool({Tool(), "--json", "--fail-on", "none", Path(name), Path("o.png")});
        ASSERT_EQ(salvaged.exitCode, kExitOk) << salvaged.err;
        EXPECT_EQ(Field(JsonOf(salvaged), "row"), row) << salvaged.out;
        const std::string named = std::string(name) == "cut.png" ? "rows " + row + " to 400 filled"
                                                                 : "from row " + row + " of 400";
        EXPECT_TRUE(Contains(salvaged.err, named)) << salvaged.err;
    }
}

// Skipped, whether the batch saw the output before it began or the child
// found it made meanwhile (--no-replace, hidden), in Japanese as in English.
TEST_F(OutcomeTool, SkippedInJapanese) {
    ASSERT_TRUE(WriteBytes(Path("a.png"), MakePng({PNG_COLOR_TYPE_RGB, 8}, 30, 20, 4)));
    ASSERT_TRUE(MakeFolder(Path("out")));
    ASSERT_TRUE(WriteBytes(JoinPath(Path("out"), "a.png"), {'o', 'l', 'd'}));
    const ToolRun batch = RunTool({Tool(), "--json", "-o", Path("out"), Path("a.png")}, kJapanese);
    EXPECT_EQ(batch.exitCode, kExitOk) << batch.err;
    EXPECT_EQ(Field(JsonOf(batch), "status"), "skipped") << batch.out;
    const ToolRun summary = RunTool({Tool(), "-o", Path("out"), Path("a.png")}, kJapanese);
    EXPECT_TRUE(Contains(summary.out, "スキップ 1、失敗 0")) << summary.out;
    // The child's refusal, as the batch gives it: its record says skipped.
    const ToolRun child =
        RunTool({Tool(), "--no-replace", "--record", Path("a.png"), JoinPath(Path("out"), "a.png")}, kJapanese);
    EXPECT_EQ(child.exitCode, kExitOutput);
    EXPECT_TRUE(Contains(child.err, "\tskipped\t")) << child.err;
    EXPECT_TRUE(Contains(child.err, "\toutput-exists")) << child.err;
    const ToolRun classic =
        RunTool({Tool(), "--json", "--no-replace", Path("a.png"), JoinPath(Path("out"), "a.png")}, kJapanese);
    EXPECT_EQ(Field(JsonOf(classic), "status"), "skipped") << classic.out;
    EXPECT_TRUE(Contains(classic.err, "すでにあります")) << classic.err;
}

// A name is a name: "standard output.png" is never said as the stream.
TEST_F(OutcomeTool, AFileNamedLikeAMessageKeepsItsName) {
    const std::string odd = Path("standard output.png");
    const std::string bad = Path("standard input.png");
    ASSERT_TRUE(WriteBytes(odd, MakePng({PNG_COLOR_TYPE_RGB, 8}, 30, 20, 4)));
    ASSERT_TRUE(WriteBytes(bad, {'x'}));
    const std::string written = Path("it is a folder.png");
    const std::vector<ToolRun> runs = {
        RunTool({Tool(), "-v", odd, written}, kJapanese),
        RunTool({Tool(), bad, odd}, kJapanese),
        RunTool({Tool(), "--json", "-o", Path("out"), odd, bad}, kJapanese),
        RunTool({Tool(), "--beside", odd}, kJapanese),
    };
    for (const ToolRun& run : runs) {
        const std::string all = run.out + run.err;
        EXPECT_FALSE(Contains(all, "標準出力")) << all;
        EXPECT_FALSE(Contains(all, "標準入力")) << all;
        EXPECT_FALSE(Contains(all, "フォルダです")) << all;
        EXPECT_TRUE(Contains(all, "standard ")) << all;
    }
    EXPECT_TRUE(Contains(runs[0].out, "書き出しました: " + written)) << runs[0].out;
    EXPECT_TRUE(Contains(runs[1].err, bad + ": ")) << runs[1].err;
    EXPECT_TRUE(Contains(runs[3].out, "standard output-sharp.png")) << runs[3].out;
}

// The system's own text for a missing file, in Japanese where the system
// has it.
TEST_F(OutcomeTool, AMissingFileSaysTheSystemsJapanese) {
    const ToolRun run = RunTool({Tool(), Path("missing.png"), Path("o.png")}, kJapanese);
    EXPECT_EQ(run.exitCode, kExitInputMissing);
    EXPECT_TRUE(Contains(run.err, "開けません: " + MissingFileText(true))) << run.err;
}

}  // namespace
