// Exit codes of filterhost.exe and lmfocus, one per kind of failure, so that
// scripts can tell them apart.
#pragma once

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;          // bad command line (or settings folder)
constexpr int kExitInputMissing = 2;   // input missing, unreadable or a folder
constexpr int kExitInputFormat = 3;    // input not decodable, damaged, or too large
constexpr int kExitModuleLoad = 4;     // filter module does not load
constexpr int kExitModuleEntry = 5;    // filter module lacks an entry point
constexpr int kExitFilterFailed = 6;   // FilterProc (RunFilter) returned 0 or left rows unstored, or no memory for the rows
constexpr int kExitOutput = 7;         // output cannot be encoded or written
constexpr int kExitSomeFailed = 8;     // some files of a batch failed; the others were written
constexpr int kExitModuleCrashed = 9;  // the filter module crashed (filterhost.exe): nothing written

// Each exit code once: its words in the usage (a message of the catalogue,
// job/catalogue.cpp) and its paragraph in the manual page (English roff,
// packaging/linux/man_page.cpp), whether only filterhost.exe has it.
struct ExitCodeRow {
    int code;
    const char* id;
    bool moduleHostOnly;
    const char* manual;
};

inline const ExitCodeRow kExitCodeTable[] = {
    {kExitOk, "exit-done", false, "Done: every file was written (or, in a batch, skipped as existing)."},
    {kExitUsage, "exit-usage", false, "Bad command line."},
    {kExitInputMissing, "exit-input-missing", false, "An input is missing, unreadable or a folder."},
    {kExitInputFormat, "exit-input-format", false,
     "An input cannot be decoded: it is not a PNG, JPEG, BMP, TIFF or WebP file,\n"
     "or it is damaged, truncated, of a kind not supported (a CMYK JPEG or TIFF,\n"
     "an animated WebP), or too large."},
    {kExitModuleLoad, "exit-module-load", true, "The filter module does not load."},
    {kExitModuleEntry, "exit-module-entry", true, "The filter module lacks an entry point."},
    {kExitFilterFailed, "exit-filter-failed", false,
     "The filter failed, or there was no memory for its rows; nothing was\nwritten."},
    {kExitOutput, "exit-output", false,
     "An output cannot be encoded or written: its folder is missing, the disk\n"
     "is full, its extension names no format, or it is read-only."},
    {kExitSomeFailed, "exit-some-failed", false,
     "Some files of a batch failed; the others were written.\n"
     "When every file of a batch that was not skipped failed for the same\n"
     "reason, the exit status is that reason's code."},
    {kExitModuleCrashed, "exit-module-crashed", true, "The filter module crashed; nothing was written."},
};
