// The recording host's row routines, message log and call sequence.
#include "tests/support/recording_host.h"

#include <cstring>
#include <random>

// Plays the host's side of a filter run in memory: rows are copied out of and into the TestHost
// that g_testHost points at, and calls and progress messages go into its log in order of arrival.
// The pointer must be set before a routine or a recording window is used, as it is followed
// without a check.
TestHost* g_testHost = nullptr;

namespace {

void Record(char kind, int64_t a, int64_t b, int64_t c, int64_t extra) {
    // Messages are logged even with logRows off; only the row entries are dropped.
    if (g_testHost->logRows || kind == 'M') g_testHost->log.push_back({kind, a, b, c, extra});
}

size_t RowOffset(int32_t row) { return static_cast<size_t>(row) * 3 * g_testHost->width; }

}  // namespace

int32_t TestFetchRow(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t extra) {
    Record('F', row, first, last, extra);
    // Copies the whole row whatever first and last say, so pixels must hold 3 * width bytes.
    std::memcpy(pixels, g_testHost->source.data() + RowOffset(row), 3 * size_t(g_testHost->width));
    return 0;
}

int32_t TestStoreRow(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t extra) {
    Record('S', row, first, last, extra);
    std::vector<uint8_t>& image = g_testHost->sharedImage ? g_testHost->source
                                                          : g_testHost->destination;
    std::memcpy(image.data() + RowOffset(row), pixels, 3 * size_t(g_testHost->width));
    return 0;
}

void RecordMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message != kProgressMessage) return;
    TestHost& host = *g_testHost;
    ++host.messages;
    Record('M', static_cast<int64_t>(wParam), lParam, 0, 0);
    if (wParam == kProgressRunning) {
        if (lParam < 0 || lParam > 100) host.percentOutOfRange = true;
        // lastPercent starts at -1, so a first 0 is no step back, and neither is a repeated value.
        // Both flags stay set once raised.
        if (lParam < host.lastPercent) host.percentWentBack = true;
        host.lastPercent = lParam;
    }
}

// Replaces the image only; the log, counters and flags keep their values.
void FillRandom(TestHost& host, int32_t width, int32_t height, uint32_t seed) {
    host.width = width;
    host.height = height;
    std::mt19937 random(seed);
    host.source.resize(size_t(width) * height * 3);
    for (uint8_t& byte : host.source) byte = static_cast<uint8_t>(random());
    host.destination.assign(host.source.size(), 0);
}

std::string Sequence(const TestHost& host) {
    std::string text;
    for (const HostEvent& e : host.log) {
        if (!text.empty()) text += ' ';
        if (e.kind == 'M') {
            text += "M" + std::to_string(e.a) + ":" + std::to_string(e.b);
        } else {
            text += e.kind + std::to_string(e.a);
        }
    }
    return text;
}
