// What a run says of each file for --json: one JSON object on one line of
// standard output, for job engines and scripts,
//
//   {"input":"a.jpg","output":"out/a.jpg","status":"written","reason":null,
//    "width":600,"height":400,"seconds":0.031}
//
// status is "written", "skipped" (the output existed and --overwrite was not
// given) or "failed"; reason is null when written, else the one-line reason
// (without the tool's and the input's name); width and height are the
// image's, null when unknown (not read, or not written); seconds is the
// file's wall time. Strings are UTF-8; quotes, backslashes and control
// characters are escaped, and a byte that is not UTF-8 becomes U+FFFD, so
// every line is valid JSON whatever a file name holds.
#pragma once

#include <cstdint>
#include <string>

// Damaged: written under --fail-on none with rows that could not be read
// filled (the reason names the first).
enum class FileStatus { Written, Damaged, Skipped, Failed };

struct FileReport {
    std::string input;
    std::string output;
    FileStatus status = FileStatus::Failed;
    std::string reason;
    int32_t width = -1;  // -1: unknown
    int32_t height = -1;
    double seconds = 0;
};

// `text` as a JSON string, quotes included.
std::string JsonString(const std::string& text);

// The report as one JSON object and a newline.
std::string JsonLine(const FileReport& report);

// `message` (a failure as the tools say it, "INPUT: reason") as a report's
// reason: without the "INPUT: " it starts with.
std::string ReasonWithoutInput(const std::string& message, const std::string& input);
