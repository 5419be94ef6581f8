// Threads over pthreads.
#include "threads/threads.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>

namespace {

// The header reserves 64 bytes aligned to 16 without naming the pthread types; a platform whose
// objects do not fit stops the build here instead of overrunning native_.
static_assert(sizeof(pthread_mutex_t) <= 64 && alignof(pthread_mutex_t) <= 16, "mutex storage");
static_assert(sizeof(pthread_cond_t) <= 64 && alignof(pthread_cond_t) <= 16, "condition storage");

pthread_mutex_t* NativeMutex(unsigned char* storage) { return reinterpret_cast<pthread_mutex_t*>(storage); }
pthread_cond_t* NativeCondition(unsigned char* storage) { return reinterpret_cast<pthread_cond_t*>(storage); }

// A failure here is a broken program, not a condition to handle.
void Check(int result) {
    if (result != 0) std::abort();
}

struct Start {
    void (*body)(void*);
    void* context;
};

void* Trampoline(void* start) {
    // The record is owned by the new thread once pthread_create succeeds. Copying it out lets it
    // be freed before the body runs, however long that takes.
    const Start s = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    s.body(s.context);
    return nullptr;
}

}  // namespace

Mutex::Mutex() { Check(pthread_mutex_init(new (native_) pthread_mutex_t, nullptr)); }
Mutex::~Mutex() { pthread_mutex_destroy(NativeMutex(native_)); }
void Mutex::Lock() { Check(pthread_mutex_lock(NativeMutex(native_))); }
void Mutex::Unlock() { Check(pthread_mutex_unlock(NativeMutex(native_))); }

Condition::Condition() { Check(pthread_cond_init(new (native_) pthread_cond_t, nullptr)); }
Condition::~Condition() { pthread_cond_destroy(NativeCondition(native_)); }
void Condition::Wait(Mutex& mutex) { Check(pthread_cond_wait(NativeCondition(native_), NativeMutex(mutex.native_))); }
void Condition::WaitFor(Mutex& mutex, int milliseconds) {
    timespec until;
    Check(clock_gettime(CLOCK_MONOTONIC, &until));
    // The wait takes an absolute time whose tv_nsec must stay below 1000000000, so whole seconds
    // are carried over: 900000000 plus 250 ms is 1150000000, which becomes one second more and
    // 150000000. The sum is a long long because ten minutes in nanoseconds does not fit 32 bits.
    const long long nanoseconds = until.tv_nsec + static_cast<long long>(milliseconds) * 1000000;
    until.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    until.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    const int result =
        pthread_cond_clockwait(NativeCondition(native_), NativeMutex(mutex.native_), CLOCK_MONOTONIC, &until);
    // Running out of time is a normal end, and the mutex is held again then too, so the caller's
    // ScopedLock still matches.
    if (result != ETIMEDOUT) Check(result);
}
void Condition::WakeOne() { Check(pthread_cond_signal(NativeCondition(native_))); }
void Condition::WakeAll() { Check(pthread_cond_broadcast(NativeCondition(native_))); }

bool StartThread(Thread& thread, void (*body)(void*), void* context) {
    Start* start = new (std::nothrow) Start{body, context};
    if (start == nullptr) return false;
    pthread_t* handle = new (std::nothrow) pthread_t;
    // If no thread was created, Trampoline never runs and both records are still owned here;
    // deleting a null handle does nothing.
    if (handle == nullptr || pthread_create(handle, nullptr, Trampoline, start) != 0) {
        delete handle;
        delete start;
        return false;
    }
    thread.native = handle;
    return true;
}

void JoinThread(Thread& thread) {
    pthread_t* handle = static_cast<pthread_t*>(thread.native);
    // Null means never started or already joined, so a repeated join returns at once.
    if (handle == nullptr) return;
    Check(pthread_join(*handle, nullptr));
    delete handle;
    thread.native = nullptr;
}

int ProcessorCount() {
    cpu_set_t set;
    // The affinity mask can be narrower than the machine. The call fails when the kernel's mask is
    // larger than cpu_set_t, and the count of online processors serves instead.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}
