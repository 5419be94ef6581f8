// An in-memory host for filter runs in tests (library lm_recording_host):
// an image served through fetch and store routines of the host's shape, a
// window whose progress messages are recorded, and one log of everything in
// the order it happened. The window is a real message-only window on
// Windows (recording_window_win32.cpp) and the platform stand-in's message
// callback natively (recording_window_posix.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/host_contract.h"

struct HostEvent {
    char kind;        // 'F' fetch, 'S' store, 'M' message
    int64_t a;        // row (F, S) or wParam (M)
    int64_t b;        // lParam (M); first column (F, S)
    int64_t c;        // last column (F, S)
    int64_t extra;    // last argument (F, S)
};

struct TestHost {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> source;       // fetches read here
    std::vector<uint8_t> destination;  // stores write here (may be `source`)
    bool sharedImage = false;          // stores write into `source` itself
    std::vector<HostEvent> log;
    bool logRows = true;               // off for very tall images
    int64_t messages = 0;
    int64_t lastPercent = -1;
    bool percentWentBack = false;
    bool percentOutOfRange = false;
};

// The host the routines below serve; tests point it at their own.
extern TestHost* g_testHost;

int32_t TestFetchRow(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t extra);
int32_t TestStoreRow(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t extra);
void RecordMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

// A window that records the progress messages it receives into g_testHost.
// Natively it takes the stand-in's message callback and nothing else: the
// allocation failures a test has set stay set.
HostWindow OpenRecordingWindow();
void CloseRecordingWindow(HostWindow window);

// Sets up `host` with a width x height image of pseudo-random bytes.
void FillRandom(TestHost& host, int32_t width, int32_t height, uint32_t seed);

// "F0 F0 F1 S0 M3:0 ..." for comparing call sequences at a glance.
std::string Sequence(const TestHost& host);
