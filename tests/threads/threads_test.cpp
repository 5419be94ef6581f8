// The thread seam on each platform: threads run and are joined, a lock
// keeps their updates whole, and a condition hands work from one thread to
// another without a lost wake-up.
#include "threads/threads.h"

#include <gtest/gtest.h>

namespace {

struct Counter {
    Mutex mutex;
    long value = 0;
};

void AddMany(void* context) {
    Counter& counter = *static_cast<Counter*>(context);
    for (int i = 0; i < 100000; ++i) {
        ScopedLock lock(counter.mutex);
        ++counter.value;
    }
}

TEST(Threads, LockedUpdatesFromManyThreadsAreAllCounted) {
    Counter counter;
    Thread threads[8];
    for (Thread& t : threads) ASSERT_TRUE(StartThread(t, AddMany, &counter));
    for (Thread& t : threads) JoinThread(t);
    EXPECT_EQ(counter.value, 8 * 100000);
    for (const Thread& t : threads) EXPECT_EQ(t.native, nullptr);
}

// One slot between a producer and a consumer: every value arrives once, in
// order, whichever side runs first.
struct Handoff {
    Mutex mutex;
    Condition changed;
    bool full = false;
    int value = 0;
    long sum = 0;
};

void Consume(void* context) {
    Handoff& h = *static_cast<Handoff*>(context);
    for (int expected = 1; expected <= 20000; ++expected) {
        ScopedLock lock(h.mutex);
        while (!h.full) h.changed.Wait(h.mutex);
        if (h.value != expected) h.sum = -1000000000;
        h.sum += h.value;
        h.full = false;
        h.changed.WakeAll();
    }
}

TEST(Threads, AConditionHandsEveryValueOver) {
    Handoff h;
    Thread consumer;
    ASSERT_TRUE(StartThread(consumer, Consume, &h));
    for (int v = 1; v <= 20000; ++v) {
        ScopedLock lock(h.mutex);
        while (h.full) h.changed.Wait(h.mutex);
        h.value = v;
        h.full = true;
        h.changed.WakeOne();
    }
    JoinThread(consumer);
    EXPECT_EQ(h.sum, 20000L * 20001 / 2);
}

// A timed wait ends by itself when no one wakes it, and at a wake-up long
// before its time (here ten minutes: a wait that missed the wake-up would
// hold the test until its time limit).
struct Alarm {
    Mutex mutex;
    Condition rung;
    bool waiting = false;
    bool ringing = false;
};

void Ring(void* context) {
    Alarm& alarm = *static_cast<Alarm*>(context);
    ScopedLock lock(alarm.mutex);
    while (!alarm.waiting) alarm.rung.WaitFor(alarm.mutex, 1);
    alarm.ringing = true;
    alarm.rung.WakeAll();
}

TEST(Threads, ATimedWaitEndsByItselfOrAtAWakeUp) {
    Alarm alarm;
    {
        ScopedLock lock(alarm.mutex);
        for (int i = 0; i < 3; ++i) alarm.rung.WaitFor(alarm.mutex, 5);
    }
    Thread ringer;
    ASSERT_TRUE(StartThread(ringer, Ring, &alarm));
    {
        ScopedLock lock(alarm.mutex);
        alarm.waiting = true;
        while (!alarm.ringing) alarm.rung.WaitFor(alarm.mutex, 10 * 60 * 1000);
    }
    JoinThread(ringer);
    EXPECT_TRUE(alarm.ringing);
}

TEST(Threads, ThereIsAtLeastOneProcessor) { EXPECT_GE(ProcessorCount(), 1); }

}  // namespace
