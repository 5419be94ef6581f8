// The --json line: strings escaped so that any file name gives valid JSON
// (UTF-8 as it is, control characters escaped, bytes that are not UTF-8 as
// U+FFFD), and the fields of each status.
#include <gtest/gtest.h>

#include <string>

#include "job/file_report.h"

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
    written.reason = "left out when written";
    written.width = 600;
    written.height = 400;
    written.seconds = 0.0314;
    EXPECT_EQ(JsonLine(written),
              "{\"input\":\"in.png\",\"output\":\"out/in.png\",\"status\":\"written\",\"reason\":null,"
              "\"width\":600,\"height\":400,\"seconds\":0.031}\n");
    FileReport failed;
    failed.input = "bad.png";
    failed.output = "out/bad.png";
    failed.reason = "truncated PNG after row 3";
    failed.seconds = 2;
    EXPECT_EQ(JsonLine(failed),
              "{\"input\":\"bad.png\",\"output\":\"out/bad.png\",\"status\":\"failed\","
              "\"reason\":\"truncated PNG after row 3\",\"width\":null,\"height\":null,\"seconds\":2.000}\n");
    failed.status = FileStatus::Skipped;
    EXPECT_NE(JsonLine(failed).find("\"status\":\"skipped\""), std::string::npos);

    EXPECT_EQ(ReasonWithoutInput("bad.png: truncated", "bad.png"), "truncated");
    EXPECT_EQ(ReasonWithoutInput("the filter failed", "bad.png"), "the filter failed");
    EXPECT_EQ(ReasonWithoutInput("bad.png.png: x", "bad.png"), "bad.png.png: x");
}

}  // namespace
