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
