// Threads, locks and wake-ups for the host side of the tools: the pipeline
// stages of one file and the PNG encoder's deflate workers. One source per
// platform (threads_posix.cpp over pthreads, threads_win32.cpp over the
// system's threads, slim locks and condition variables), because the
// Windows compiler's C++ library has no std::thread.
//
// The records hold the platform's objects in place; they are neither copied
// nor moved. A Mutex and a Condition live from construction to destruction;
// a Thread runs from StartThread to JoinThread, which must be called before
// the Thread goes.
#pragma once

#include <cstddef>

class Mutex {
  public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void Lock();
    void Unlock();

  private:
    friend class Condition;
    alignas(16) unsigned char native_[64];
};

// Holds a Mutex for its scope.
class ScopedLock {
  public:
    explicit ScopedLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~ScopedLock() { mutex_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    Mutex& mutex_;
};

class Condition {
  public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    // Releases `mutex` (held by the caller), sleeps until woken (or
    // spuriously), and holds `mutex` again: always wait in a loop over the
    // state the wake-up is about.
    void Wait(Mutex& mutex);
    // As Wait, but wakes by itself too once `milliseconds` have passed (on
    // a clock that no change of the date moves).
    void WaitFor(Mutex& mutex, int milliseconds);
    void WakeOne();
    void WakeAll();

  private:
    alignas(16) unsigned char native_[64];
};

struct Thread {
    void* native = nullptr;  // the platform's handle while the thread runs
};

// Runs body(context) on a new thread. False when none can be had (then
// nothing runs).
bool StartThread(Thread& thread, void (*body)(void* context), void* context);

// Waits for the thread's body to return.
void JoinThread(Thread& thread);

// The number of processors this process may run on, at least 1.
int ProcessorCount();
