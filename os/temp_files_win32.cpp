// The tracked temporary files (os/temp_files_win32.h): a few slots, each
// holding a heap copy of a path or null, swapped atomically, so the crash
// handler reads them without a lock whatever thread was in the middle of
// tracking one.
#include "os/temp_files_win32.h"

#include <windows.h>

#include <cwchar>

namespace {

constexpr int kSlots = 8;
wchar_t* volatile g_slots[kSlots] = {};

wchar_t* Copy(const std::wstring& path) {
    wchar_t* copy = new wchar_t[path.size() + 1];
    std::wmemcpy(copy, path.c_str(), path.size() + 1);
    return copy;
}

}  // namespace

void TrackTempFile(const std::wstring& path) {
    wchar_t* copy = Copy(path);
    for (int i = 0; i < kSlots; ++i) {
        void* volatile* slot = reinterpret_cast<void* volatile*>(&g_slots[i]);
        if (InterlockedCompareExchangePointer(slot, copy, nullptr) == nullptr) return;
    }
    delete[] copy;
}

void UntrackTempFile(const std::wstring& path) {
    for (int i = 0; i < kSlots; ++i) {
        wchar_t* held = g_slots[i];
        if (held == nullptr || path != held) continue;
        void* volatile* slot = reinterpret_cast<void* volatile*>(&g_slots[i]);
        if (InterlockedCompareExchangePointer(slot, nullptr, held) == held) {
            delete[] held;
            return;
        }
    }
}

void RemoveUnfinishedTempFiles() {
    for (int i = 0; i < kSlots; ++i) {
        const wchar_t* held = g_slots[i];
        if (held != nullptr) DeleteFileW(held);
    }
}
