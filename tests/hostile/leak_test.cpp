// Repeated use of the real DLL leaks nothing: many FilterProc and
// FilterOption calls in a row leave the process with the same number of
// heap blocks, kernel handles and windows it had before.
//
// What is counted, and why it shows a leak:
//   heap blocks    busy entries of every heap of the process (HeapWalk).
//                  Wine's global memory blocks live in the process heap, so
//                  a working block not freed by FilterProc adds one entry
//                  per call;
//   handles        kernel handle values that GetHandleInformation accepts
//                  (Wine's GetProcessHandleCount always answers 0), so an
//                  open file left behind by a load or save adds one;
//   windows        top-level windows of this thread (a dialog not destroyed
//                  adds one);
//   memory         the process's private bytes (K32GetProcessMemoryInfo):
//                  a lost block too large for the heap shows here;
//   GUI objects    GetGuiResources, printed where the system reports them.
// The heap, handle and window counts are first shown to move when the test
// itself leaks on purpose, so those checks cannot pass by measuring nothing.
#include <gtest/gtest.h>

#include <psapi.h>

#include <cstring>

#include "tests/hostile/plugin_host.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/files.h"

namespace {

struct Counts {
    int64_t heapBlocks = 0;
    int64_t handles = 0;
    int64_t windows = 0;
    int64_t privateBytes = 0;
    int64_t userObjects = 0;
    int64_t gdiObjects = 0;
};

int64_t BusyHeapBlocks() {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    int64_t busy = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ++busy;
        }
        HeapUnlock(heaps[i]);
    }
    return busy;
}

int64_t OpenHandles() {
    int64_t open = 0;
    for (uintptr_t value = 4; value < 0x20000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
    }
    return open;
}

BOOL CALLBACK CountWindow(HWND, LPARAM counter) {
    ++*reinterpret_cast<int64_t*>(counter);
    return TRUE;
}

Counts Measure() {
    Counts counts;
    counts.heapBlocks = BusyHeapBlocks();
    counts.handles = OpenHandles();
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&counts.windows));
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory))) {
        counts.privateBytes = static_cast<int64_t>(memory.PagefileUsage);
    }
    counts.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    counts.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    return counts;
}

void Print(const char* label, const Counts& c) {
    std::printf("%-8s heap blocks %lld, handles %lld, windows %lld, private bytes %lld, "
                "USER objects %lld, GDI objects %lld\n",
                label, (long long)c.heapBlocks, (long long)c.handles, (long long)c.windows,
                (long long)c.privateBytes, (long long)c.userObjects, (long long)c.gdiObjects);
}

// A 64 x 48 image served from and stored into one buffer.
std::vector<uint8_t> g_image;
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

int32_t ImageFetch(int32_t row, int32_t, int32_t, uint8_t* pixels, int32_t) {
    std::memcpy(pixels, &g_image[size_t(row) * kWidth * 3], kWidth * 3);
    return 0;
}
int32_t ImageStore(int32_t row, int32_t, int32_t, uint8_t* pixels, int32_t) {
    std::memcpy(&g_image[size_t(row) * kWidth * 3], pixels, kWidth * 3);
    return 0;
}

int32_t FilterOnce(const std::string& settingsDir) {
    const RowProc fetch = ImageFetch;
    const RowProc store = ImageStore;
    const ImageInfo image = {kWidth, kHeight};
    return ThePlugin().filterProc(TheHostWindow(), &image, &store, &fetch, settingsDir.c_str());
}

// The dialog up and ended by `button`, as a user would; true when it came
// up and was not left to the watchdog.
bool OptionsOnce(const std::string& settingsDir, int button) {
    const DialogRun run = RunOptionsDialog(ThePlugin().filterOption, TheHostWindow(), settingsDir,
                                           [button](HWND dialog) { ClickButton(dialog, button); });
    return run.scriptRan && !run.watchdogFired && run.result == 1;
}

TEST(Leaks, TheCountsSeeALeakWhenThereIsOne) {
    const Counts before = Measure();
    std::vector<HGLOBAL> blocks;
    for (int i = 0; i < 20; ++i) blocks.push_back(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 2492));
    std::vector<HANDLE> events;
    for (int i = 0; i < 5; ++i) events.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HWND window = CreateWindowExA(0, "STATIC", "leak", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    const Counts during = Measure();
    DestroyWindow(window);
    for (HANDLE event : events) CloseHandle(event);
    for (HGLOBAL block : blocks) GlobalFree(block);
    Print("control", during);
    EXPECT_GE(during.heapBlocks - before.heapBlocks, 20);
    EXPECT_GE(during.handles - before.handles, 5);
    EXPECT_GE(during.windows - before.windows, 1);
}

TEST(Leaks, RepeatedFilterAndOptionCallsLeakNothing) {
    ASSERT_NE(ThePlugin().filterProc, nullptr) << "LM_FOCUS.dll not loaded from beside the test";
    g_image.assign(size_t(kWidth) * kHeight * 3, 0);
    for (size_t i = 0; i < g_image.size(); ++i) g_image[i] = static_cast<uint8_t>(i * 37 + i / 7);
    const TempFolder temp;
    const std::string& folder = temp.Path();

    // One of each first: the system's own first-use allocations (classes,
    // fonts, caches) are not the module's.
    ASSERT_EQ(FilterOnce(folder), 1);
    ASSERT_TRUE(OptionsOnce(folder, IDOK));
    ASSERT_TRUE(OptionsOnce(folder, IDCANCEL));
    const Counts before = Measure();
    Print("before", before);

    constexpr int kFilterRuns = 2000;
    constexpr int kOptionRuns = 200;
    int filtered = 0;
    for (int i = 0; i < kFilterRuns; ++i) filtered += FilterOnce(folder);
    int shown = 0;
    for (int i = 0; i < kOptionRuns; ++i) shown += OptionsOnce(folder, i % 2 == 0 ? IDOK : IDCANCEL);
    const Counts after = Measure();
    Print("after", after);
    EXPECT_EQ(filtered, kFilterRuns);
    EXPECT_EQ(shown, kOptionRuns);

    // A leak of one block, handle or window per call would add at least
    // kOptionRuns / 2 = 100. The tolerance of a few heap blocks and handles
    // allows for the system's own caches filling up during the run (the
    // module itself keeps nothing between calls, so a system without such
    // caches shows no change at all).
    EXPECT_LE(after.heapBlocks - before.heapBlocks, 8);
    EXPECT_LE(after.handles - before.handles, 2);
    EXPECT_EQ(after.windows, before.windows);
    // One lost working block per filter run would be 2000 x 2492 bytes.
    EXPECT_LE(after.privateBytes - before.privateBytes, 1 << 20);
    if (before.userObjects > 0) {
        EXPECT_LE(after.userObjects - before.userObjects, 2);
    }
    if (before.gdiObjects > 0) {
        EXPECT_LE(after.gdiObjects - before.gdiObjects, 2);
    }
    // No name but the host's: one settings file, nothing else.
    EXPECT_EQ(Listing(folder), std::set<std::string>{"lm_focus.dat"});
}

}  // namespace
