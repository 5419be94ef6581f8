// The --json line: strings escaped so that any file name gives valid JSON
// (UTF-8 as it is, control characters escaped, bytes that are not UTF-8 as
// U+FFFD), and the fields of each status.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "job/file_report.h"
#include "os/file_access.h"

namespace {

TEST(FileReport, StringsAreEscaped) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"a.png", "\"a.png\""},
        {"say \"hi\"\\there", "\"say \\\"hi\\\"\\\\there\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("nul\0in", 6), "\"nul\\u0000in\""},
        {"\xE5\x86\x99\xE7\x9C\x9F.jpg", "\"\xE5\x86\x99\xE7\x9C\x9F.jpg\""},  // 写真.jpg as it is
        {"\xF0\x9F\x93\xB7", "\"\xF0\x9F\x93\xB7\""},                           // U+1F4F7, four bytes
        {"\xFF" "a", "\"\\ufffda\""},                  // no lead byte
        {"\x80", "\"\\ufffd\""},                       // a stray continuation
        {"\xE5\x86", "\"\\ufffd\\ufffd\""},            // cut off
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},            // overlong "/"
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""}, // a surrogate
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(JsonString(c.text), c.json);
    }
}

TEST(FileReport, LinesOfEachStatus) {
    FileReport written;
    written.input = "in.png";
    written.output = "out/in.png";
    written.status = FileStatus::Written;
    written.reason = Msg("output-exists");  // left out when written
    written.width = 600;
    written.height = 400;
    written.seconds = 0.0314;
    EXPECT_EQ(JsonLine(written),
              "{\"input\":\"in.png\",\"output\":\"out/in.png\",\"status\":\"written\",\"code\":null,\"reason\":null,"
              "\"row\":null,\"width\":600,\"height\":400,\"seconds\":0.031}\n");
    FileReport failed;
    failed.input = "bad.png";
    failed.output = "out/bad.png";
    failed.about = Subject::Input;
    failed.reason = Msg("input-undecodable", {{"codec", "truncated PNG after row 3"}});
    failed.seconds = 2;
    EXPECT_EQ(JsonLine(failed),
              "{\"input\":\"bad.png\",\"output\":\"out/bad.png\",\"status\":\"failed\",\"code\":\"input-undecodable\","
              "\"reason\":\"truncated PNG after row 3\",\"row\":null,\"width\":null,\"height\":null,"
              "\"seconds\":2.000}\n");
    // About the output: its name first, as the tools say it; a skipped
    // file's line names its output already.
    failed.about = Subject::Output;
    failed.reason = Msg("output-exists");
    EXPECT_NE(JsonLine(failed).find("\"code\":\"output-exists\",\"reason\":\"out/bad.png: exists; --overwrite "
                                    "replaces it\""),
              std::string::npos);
    failed.status = FileStatus::Skipped;
    EXPECT_NE(JsonLine(failed).find("\"status\":\"skipped\",\"code\":\"output-exists\",\"reason\":\"exists; "
                                    "--overwrite replaces it\""),
              std::string::npos);
}

// The record a batch child hands its parent comes back whole, whatever its
// strings hold; anything else is no record.
TEST(FileReport, RecordLinesRoundTrip) {
    FileReport report;
    report.input = "tab\there\\ and \"q\"\n.png";
    report.output = "-";
    report.status = FileStatus::Damaged;
    report.exitCode = 0;
    report.about = Subject::Output;
    report.partialOutput = true;
    report.firstBrokenRow = 214;
    report.width = 640;
    report.height = 400;
    report.seconds = 1.5;
    report.reason = Msg("rows-filled", {{"row", "214"}, {"why", "a\tb\\c\r\n"}});
    const std::string line = RecordLine(report);
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    FileReport read;
    ASSERT_TRUE(ReadRecordLine(line.substr(0, line.size() - 1), read));
    EXPECT_EQ(read.input, report.input);
    EXPECT_EQ(read.output, report.output);
    EXPECT_EQ(read.status, report.status);
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.about, Subject::Output);
    EXPECT_TRUE(read.partialOutput);
    EXPECT_EQ(read.firstBrokenRow, 214);
    EXPECT_EQ(read.width, 640);
    EXPECT_EQ(read.height, 400);
    EXPECT_DOUBLE_EQ(read.seconds, 1.5);
    EXPECT_EQ(JsonLine(read), JsonLine(report));
    ASSERT_EQ(read.reason.args.size(), 2u);
    EXPECT_EQ(read.reason.args[1].value, "a\tb\\c\r\n");
    for (const std::string& bad : {std::string(), std::string("lmfocus: a.png: it broke"),
                                   line.substr(0, 20), std::string(1, kRecordMark) + "lmfocus-outcome-2\tmaybe"}) {
        EXPECT_FALSE(ReadRecordLine(bad, read)) << bad;
    }
}

// A reason that holds other messages (a codec's failure inside the job's
// words, a list of names) crosses the pipe whole, in no language: the
// parent renders it as the child would have, in either language.
TEST(FileReport, RecordsCarryNestedAndListedArguments) {
    FileReport report;
    report.input = "cut.png";
    report.output = "out/cut.png";
    report.status = FileStatus::Failed;
    report.exitCode = 4;
    report.about = Subject::Input;
    const Message cut = Msg("codec-rows-filled-black",
                            {Nested("why", LegacyText("truncated PNG after row 3")), {"from", "4"}, {"to", "9"}});
    const Message dropped = Msg("codec-dropped-cannot-hold-them",
                                {Listed("what", {Msg("name-gamma"), Msg("name-text\t")}), {"format", "BMP"}});
    report.reason = Msg("input-undecodable", {Nested("codec", cut), Listed("names", {dropped, Message()}),
                                              Either("formats", {Word("PNG"), Word("BMP")}), Listed("none", {}),
                                              {"tab\tname", "a\tb"}});
    const std::string line = RecordLine(report);
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    FileReport read;
    ASSERT_TRUE(ReadRecordLine(line.substr(0, line.size() - 1), read)) << line;
    EXPECT_EQ(read.reason, report.reason);
    EXPECT_EQ(JsonLine(read), JsonLine(report));
    EXPECT_EQ(SaidReason(read, Language::Japanese), SaidReason(report, Language::Japanese));
    EXPECT_EQ(SaidReason(read, Language::English), "truncated PNG after row 3: rows 4 to 9 filled with black");

    // Cut anywhere, or with a count, a kind or a depth that does not fit,
    // it is no record.
    for (size_t cutAt = line.find("input-undecodable"); cutAt + 1 < line.size(); cutAt += 7) {
        const std::string part = line.substr(0, cutAt);
        if (part.back() == '\t') continue;  // an empty last field may still be whole
        FileReport partial;
        EXPECT_FALSE(ReadRecordLine(part, partial) && partial.reason == report.reason) << part;
    }
    const std::string head = line.substr(0, line.find("input-undecodable"));
    std::string deep = "id\t1\tx\tm\t";
    for (int i = 0; i < 40; ++i) deep += "id\t1\tx\tm\t";
    deep += "id\t0";
    for (const std::string& tail : {std::string("id\t2\tx\ts\tv"), std::string("id\t1\tx\tq\tv"),
                                    std::string("id\t1\tx\tl\t9\tid\t0"), std::string("id\t-1"),
                                    std::string("id\t0\textra"), deep}) {
        EXPECT_FALSE(ReadRecordLine(head + tail, read)) << tail;
    }
}

// A system's error crosses the pipe as its number, so that the parent says
// it in its own language: the system's English in the JSON line whatever
// the child's user reads. A number that is not one is no record.
TEST(FileReport, RecordsCarryTheSystemsErrorNumber) {
    FileReport report;
    report.input = "missing.png";
    report.output = "out/missing.png";
    report.status = FileStatus::Failed;
    report.exitCode = 2;
    report.about = Subject::Input;
    report.reason = Msg("input-unopened", {Nested("why", ErrnoMessage(ENOENT)),
                                           Listed("also", {Msg("os-error", {SystemWin32("system", 5)})})});
    const std::string line = RecordLine(report);
    FileReport read;
    ASSERT_TRUE(ReadRecordLine(line.substr(0, line.size() - 1), read)) << line;
    EXPECT_EQ(read.reason, report.reason);
    EXPECT_EQ(SaidReason(read, Language::English), "cannot open: No such file or directory");
    EXPECT_NE(JsonLine(read).find("\"reason\":\"cannot open: No such file or directory\""), std::string::npos)
        << JsonLine(read);
    const std::string head = line.substr(0, line.find("input-unopened"));
    for (const std::string& tail : {std::string("id\t1\tx\te\tENOENT"), std::string("id\t1\tx\tw\t"),
                                    std::string("id\t1\tx\te")}) {
        EXPECT_FALSE(ReadRecordLine(head + tail, read)) << tail;
    }
}

}  // namespace
