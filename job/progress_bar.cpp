// Text of the console progress bar, and the process's one bar on stderr.
#include "job/progress_bar.h"

#include <cstdio>
#include <vector>

#include "contract/host_contract.h"
#include "os/console.h"

namespace {
ProgressBar g_bar;
bool g_draw = false;
}  // namespace

std::string ProgressBarText(int64_t percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    const int64_t cells = 20;
    // Rounded down, so the last cell fills only at 100: 99 * 20 / 100 gives 19.
    const int64_t filled = percent * cells / 100;
    std::string text = "[";
    text.append(static_cast<size_t>(filled), '#');
    text.append(static_cast<size_t>(cells - filled), '-');
    char number[16];
    // The padded number keeps the text at 27 characters, so a redraw after "\r" covers the whole
    // old bar.
    std::snprintf(number, sizeof number, "] %3d%%", static_cast<int>(percent));
    return text + number;
}

std::string BatchProgressText(size_t done, size_t total, size_t failed, double seconds, Language language) {
    // Multiplied before the integer division: 5 of 20 gives 25, where 5 / 20 first would give 0.
    // An empty batch counts as complete.
    const int64_t percent = total == 0 ? 100 : static_cast<int64_t>(done * 100 / total);
    std::vector<MessageArg> counts = {
        {"done", std::to_string(done)}, {"files", std::to_string(total)}, {"failed", std::to_string(failed)}};
    Message said = Msg("batch-progress", counts);
    if (done > 0 && seconds >= 1.0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f", static_cast<double>(done) / seconds);
        counts.push_back({"rate", rate});
        said = Msg("batch-progress-rate", counts);
    }
    // The first 22 characters are the two brackets and 20 cells; the percentage is cut off.
    return ProgressBarText(percent).substr(0, 22) + " " + Render(said, language);
}

std::string ProgressUpdate(ProgressBar& bar, uintptr_t code, intptr_t percent) {
    if (bar.done) return "";
    if (code == kProgressDone) {
        bar.done = true;
        bar.shown = 100;
        return "\r" + ProgressBarText(100) + "\n";
    }
    if (code != kProgressRunning) return "";
    int64_t clamped = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    // Since shown starts at -1, a first message of 0 is still drawn.
    if (clamped == bar.shown) return "";
    bar.shown = clamped;
    return "\r" + ProgressBarText(clamped);
}

void StartProgress(bool draw) {
    // A fresh bar clears done, which would otherwise silence the next run.
    g_bar = ProgressBar{};
    g_draw = draw;
}

void OnProgressMessage(uintptr_t code, intptr_t percent) {
    if (!g_draw) return;
    const std::string text = ProgressUpdate(g_bar, code, percent);
    if (!text.empty()) PrintErrRendered(text);
}

void EndProgress() {
    // After a closing message ProgressUpdate has already ended the line, so a second newline would
    // leave a blank one.
    if (g_draw && g_bar.shown >= 0 && !g_bar.done) PrintErrRendered("\n");
    g_bar.done = true;
    g_draw = false;
}
