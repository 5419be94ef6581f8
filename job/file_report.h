// What a run says of each file: one outcome record, made by the job that
// knows it, language-independent. It is what the one-file form prints as
// its --json line, and what a batch child hands its parent (RecordLine on
// its standard error, read back with ReadRecordLine): the parent builds its
// summary, its --json lines and its exit code from the records alone.
//
//   {"input":"a.jpg","output":"out/a.jpg","status":"written","code":null,
//    "reason":null,"row":null,"width":600,"height":400,"seconds":0.031}
//
// status is "written", "damaged" (written under --fail-on none with rows
// that could not be read filled), "skipped" (the output existed and
// --overwrite was not given) or "failed"; code is the reason's message id
// (job/catalogue.cpp; stable across versions and languages), reason its
// English words (without the tool's and the input's name), both null when
// written; row is the first row that is not whole, counted from 1, null
// when every row is; width and height are the image's, null when unknown
// (not read, or not written); seconds is the file's wall time. Strings are
// UTF-8; quotes, backslashes and control characters are escaped, and a byte
// that is not UTF-8 becomes U+FFFD, so every line is valid JSON whatever a
// file name holds.
#pragma once

#include <cstdint>
#include <string>

#include "job/message.h"

// Damaged: written under --fail-on none with rows that could not be read
// filled (the reason names the first).
enum class FileStatus { Written, Damaged, Skipped, Failed };

// What the reason is about: the file named before it in "TOOL: FILE:
// reason", or nothing (the reason names what it needs).
enum class Subject { None, Input, Output };

struct FileReport {
    std::string input;   // as given ("-": standard input)
    std::string output;  // as given ("-": standard output)
    FileStatus status = FileStatus::Failed;
    int exitCode = 0;    // job/exit_codes.h
    Subject about = Subject::None;
    Message reason;              // empty when written
    bool partialOutput = false;  // bytes had gone to standard output already
    // The first row that is not whole, counted from 1 (-1: none): the row a
    // refusal stopped at, or the first filled under --fail-on none.
    int32_t firstBrokenRow = -1;
    int32_t width = -1;  // -1: unknown
    int32_t height = -1;
    double seconds = 0;
};

// A file's name as messages give it: "-" is the standard stream it stands
// for, in `language`.
std::string ShownInput(const std::string& input, Language language);
std::string ShownOutput(const std::string& output, Language language);

// The reason in `language` as it follows "TOOL: INPUT: ": with the output's
// name first when it is about the output.
std::string SaidReason(const FileReport& report, Language language);

// The record a batch child hands its parent: one line, starting with
// kRecordMark, in no language.
constexpr char kRecordMark = '\x1e';
std::string RecordLine(const FileReport& report);
// False when `line` is no whole record.
bool ReadRecordLine(const std::string& line, FileReport& report);

// `text` as a JSON string, quotes included.
std::string JsonString(const std::string& text);

// The report as one JSON object and a newline.
std::string JsonLine(const FileReport& report);
