// The console progress bar both tools draw from the filter's WM_USER
// progress messages: wParam 3 carries the percentage done, wParam 0 closes
// the run (drawn as 100% and ended with a newline).
//
// The text is worked out by ProgressUpdate alone; the process's one bar
// (StartProgress .. EndProgress) draws it on standard error, and only when
// the tool asked for it (standard error is a terminal and no --quiet), so a
// pipe or a log file never gets carriage returns. A batch draws one line of
// its own instead (BatchProgressText), under the same rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "job/message.h"

// "[##########----------]  50%": 20 cells, percent clamped to 0 .. 100.
std::string ProgressBarText(int64_t percent);

struct ProgressBar {
    int64_t shown = -1;  // percentage on screen, -1 before the first message
    bool done = false;   // the closing message has been drawn
};

// What to print for one progress message: "\r" and the bar when the
// percentage changed, the full bar and "\n" for the closing message, ""
// otherwise (unknown codes, repeats, anything after the close).
std::string ProgressUpdate(ProgressBar& bar, uintptr_t code, intptr_t percent);

// The batch's progress line: "[#####---------------] 5/20 files, 1 failed,
// 2.5 files/s", the bar the share of files done, the rate files done per
// second of `seconds` (none shown before the first file or second), the
// words in `language`.
std::string BatchProgressText(size_t done, size_t total, size_t failed, double seconds,
                              Language language = Language::English);

// The process's bar for one filter run: `draw` false makes every message a
// no-op. EndProgress ends the line if the module drew a bar but never sent
// the closing message, so that what follows starts on a line of its own.
void StartProgress(bool draw);
void OnProgressMessage(uintptr_t code, intptr_t percent);
void EndProgress();
