// Threads over the system's threads, slim reader/writer locks (exclusive
// only) and condition variables.
#include "threads/threads.h"

#include <windows.h>
#include <process.h>

#include <cstdlib>
#include <new>

namespace {

static_assert(sizeof(SRWLOCK) <= 64, "mutex storage");
static_assert(sizeof(CONDITION_VARIABLE) <= 64, "condition storage");

SRWLOCK* NativeMutex(unsigned char* storage) { return reinterpret_cast<SRWLOCK*>(storage); }
CONDITION_VARIABLE* NativeCondition(unsigned char* storage) {
    return reinterpret_cast<CONDITION_VARIABLE*>(storage);
}

struct Start {
    void (*body)(void*);
    void* context;
};

// _beginthreadex rather than CreateThread: the C library's per-thread state
// (errno, locale) is set up for the new thread.
unsigned __stdcall Trampoline(void* start) {
    const Start s = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    s.body(s.context);
    return 0;
}

}  // namespace

Mutex::Mutex() { InitializeSRWLock(new (native_) SRWLOCK); }
Mutex::~Mutex() {}  // a slim lock holds no resources
void Mutex::Lock() { AcquireSRWLockExclusive(NativeMutex(native_)); }
void Mutex::Unlock() { ReleaseSRWLockExclusive(NativeMutex(native_)); }

Condition::Condition() { InitializeConditionVariable(new (native_) CONDITION_VARIABLE); }
Condition::~Condition() {}
void Condition::Wait(Mutex& mutex) {
    if (!SleepConditionVariableSRW(NativeCondition(native_), NativeMutex(mutex.native_), INFINITE, 0)) {
        std::abort();  // only a timeout fails, and there is none
    }
}
void Condition::WaitFor(Mutex& mutex, int milliseconds) {
    // The wait's own clock counts time since start-up, not the date.
    if (!SleepConditionVariableSRW(NativeCondition(native_), NativeMutex(mutex.native_),
                                   static_cast<DWORD>(milliseconds), 0) &&
        GetLastError() != ERROR_TIMEOUT) {
        std::abort();
    }
}
void Condition::WakeOne() { WakeConditionVariable(NativeCondition(native_)); }
void Condition::WakeAll() { WakeAllConditionVariable(NativeCondition(native_)); }

bool StartThread(Thread& thread, void (*body)(void*), void* context) {
    Start* start = new (std::nothrow) Start{body, context};
    if (start == nullptr) return false;
    const uintptr_t handle = _beginthreadex(nullptr, 0, Trampoline, start, 0, nullptr);
    if (handle == 0) {
        delete start;
        return false;
    }
    thread.native = reinterpret_cast<void*>(handle);
    return true;
}

void JoinThread(Thread& thread) {
    if (thread.native == nullptr) return;
    WaitForSingleObject(static_cast<HANDLE>(thread.native), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread.native));
    thread.native = nullptr;
}

int ProcessorCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}
