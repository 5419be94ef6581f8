// The bounded row queue between two threads: rows arrive once each, in
// order and intact, whatever the capacity; the producer waits while it is
// full; closing from either side wakes the other and ends the hand-over.
#include "threads/row_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "threads/threads.h"

namespace {

// The bytes row `tag` carries, so a torn or swapped row shows.
uint8_t ByteOf(int32_t tag, size_t i) { return static_cast<uint8_t>(tag * 7 + i * 13 + (tag >> 8)); }

void Fill(uint8_t* row, size_t bytes, int32_t tag) {
    for (size_t i = 0; i < bytes; ++i) row[i] = ByteOf(tag, i);
}

bool Carries(const uint8_t* row, size_t bytes, int32_t tag) {
    for (size_t i = 0; i < bytes; ++i) {
        if (row[i] != ByteOf(tag, i)) return false;
    }
    return true;
}

struct Producer {
    RowQueue* queue = nullptr;
    int32_t rows = 0;               // rows to put, tagged 0 .. rows - 1
    bool closeAtEnd = true;         // close once all are put
    std::atomic<int32_t> put{0};    // rows put so far
    std::atomic<bool> refused{false};  // WaitForFreeRow said closed
};

void Produce(void* context) {
    Producer& p = *static_cast<Producer*>(context);
    for (int32_t tag = 0; tag < p.rows; ++tag) {
        uint8_t* row = WaitForFreeRow(*p.queue);
        if (row == nullptr) {
            p.refused = true;
            return;
        }
        Fill(row, p.queue->rowBytes, tag);
        if (!PutRow(*p.queue, tag)) {
            p.refused = true;
            return;
        }
        ++p.put;
    }
    if (p.closeAtEnd) CloseRowQueue(*p.queue);
}

TEST(RowQueue, EveryRowArrivesOnceInOrderAndIntactAcrossThreads) {
    const struct { int32_t capacity; size_t rowBytes; int32_t rows; } cases[] = {
        {1, 1, 5000}, {2, 3, 5000}, {8, 96, 20000}, {3, 4000, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", " + std::to_string(c.rowBytes) + " bytes");
        RowQueue queue;
        ASSERT_TRUE(StartRowQueue(queue, c.capacity, c.rowBytes));
        Producer producer;
        producer.queue = &queue;
        producer.rows = c.rows;
        Thread thread;
        ASSERT_TRUE(StartThread(thread, Produce, &producer));
        int32_t expected = 0;
        int32_t damaged = 0;
        int32_t tag = -1;
        for (const uint8_t* row = WaitForRow(queue, &tag); row != nullptr; row = WaitForRow(queue, &tag)) {
            if (tag != expected || !Carries(row, c.rowBytes, tag)) ++damaged;
            ++expected;
            FreeRow(queue);
        }
        JoinThread(thread);
        EXPECT_EQ(expected, c.rows);
        EXPECT_EQ(damaged, 0);
        EXPECT_FALSE(producer.refused);
        EXPECT_GE(queue.mostHeld, 1);
        EXPECT_LE(queue.mostHeld, c.capacity);
    }
}

TEST(RowQueue, TheProducerWaitsWhileTheQueueIsFull) {
    for (int32_t capacity : {1, 4}) {
        SCOPED_TRACE(capacity);
        RowQueue queue;
        ASSERT_TRUE(StartRowQueue(queue, capacity, 16));
        Producer producer;
        producer.queue = &queue;
        producer.rows = capacity + 3;
        Thread thread;
        ASSERT_TRUE(StartThread(thread, Produce, &producer));
        while (producer.put < capacity) {
        }
        // Nothing is taken: however long the producer runs, it puts no more.
        for (volatile int i = 0; i < 2000000; ++i) {
        }
        EXPECT_EQ(producer.put, capacity);
        {
            ScopedLock lock(queue.mutex);
            EXPECT_EQ(queue.mostHeld, capacity);
        }
        // Each row freed lets exactly one more in; the rest drain in order.
        int32_t tag = -1;
        int32_t expected = 0;
        for (const uint8_t* row = WaitForRow(queue, &tag); row != nullptr; row = WaitForRow(queue, &tag)) {
            EXPECT_EQ(tag, expected);
            EXPECT_TRUE(Carries(row, 16, tag));
            ++expected;
            FreeRow(queue);
        }
        JoinThread(thread);
        EXPECT_EQ(expected, capacity + 3);
        EXPECT_EQ(queue.mostHeld, capacity);
    }
}

struct Consumer {
    RowQueue* queue = nullptr;
    int32_t taken = 0;
    bool inOrder = true;
};

void Consume(void* context) {
    Consumer& c = *static_cast<Consumer*>(context);
    int32_t tag = -1;
    for (const uint8_t* row = WaitForRow(*c.queue, &tag); row != nullptr; row = WaitForRow(*c.queue, &tag)) {
        c.inOrder = c.inOrder && tag == c.taken && Carries(row, c.queue->rowBytes, tag);
        ++c.taken;
        FreeRow(*c.queue);
    }
}

// The producer says there are no more: the consumer, waiting on an empty
// queue or not, gets the rows put before the close and then none.
TEST(RowQueue, CloseByTheProducerLetsTheConsumerDrainThenEnd) {
    for (int32_t put : {0, 1, 3, 5}) {
        SCOPED_TRACE(put);
        RowQueue queue;
        ASSERT_TRUE(StartRowQueue(queue, 5, 8));
        Consumer consumer;
        consumer.queue = &queue;
        Thread thread;
        ASSERT_TRUE(StartThread(thread, Consume, &consumer));
        for (int32_t tag = 0; tag < put; ++tag) {
            uint8_t* row = WaitForFreeRow(queue);
            ASSERT_NE(row, nullptr);
            Fill(row, 8, tag);
            ASSERT_TRUE(PutRow(queue, tag));
        }
        CloseRowQueue(queue);
        JoinThread(thread);  // returns only if the close woke the consumer
        EXPECT_EQ(consumer.taken, put);
        EXPECT_TRUE(consumer.inOrder);
        EXPECT_TRUE(RowQueueClosed(queue));
        EXPECT_EQ(WaitForFreeRow(queue), nullptr);
    }
}

// The consumer wants no more: a producer waiting on a full queue wakes and
// gets no buffer; a row put after the close is dropped.
TEST(RowQueue, CloseByTheConsumerStopsAWaitingProducer) {
    RowQueue queue;
    ASSERT_TRUE(StartRowQueue(queue, 2, 8));
    Producer producer;
    producer.queue = &queue;
    producer.rows = 1000;
    producer.closeAtEnd = false;
    Thread thread;
    ASSERT_TRUE(StartThread(thread, Produce, &producer));
    int32_t tag = -1;
    ASSERT_NE(WaitForRow(queue, &tag), nullptr);
    EXPECT_EQ(tag, 0);
    FreeRow(queue);
    CloseRowQueue(queue);
    JoinThread(thread);  // returns only if the close woke the producer
    EXPECT_TRUE(producer.refused);
    EXPECT_LE(producer.put, 3);  // the capacity, plus the row freed
    // Rows put before the close are still there to take, and no more.
    int32_t left = 0;
    while (WaitForRow(queue, &tag) != nullptr) {
        ++left;
        FreeRow(queue);
    }
    EXPECT_EQ(left, producer.put - 1);
    EXPECT_FALSE(PutRow(queue, 99));
    EXPECT_EQ(WaitForRow(queue, &tag), nullptr);
}

TEST(RowQueue, ReopenEmptiesTheQueueAndKeepsItsBuffers) {
    RowQueue queue;
    ASSERT_TRUE(StartRowQueue(queue, 3, 4));
    const uint8_t* buffers = queue.rows.get();
    for (int32_t tag = 0; tag < 2; ++tag) {
        Fill(WaitForFreeRow(queue), 4, tag);
        ASSERT_TRUE(PutRow(queue, tag));
    }
    CloseRowQueue(queue);
    ReopenRowQueue(queue);
    EXPECT_FALSE(RowQueueClosed(queue));
    EXPECT_EQ(queue.rows.get(), buffers);
    EXPECT_EQ(queue.mostHeld, 2);
    uint8_t* row = WaitForFreeRow(queue);
    ASSERT_NE(row, nullptr);
    Fill(row, 4, 7);
    ASSERT_TRUE(PutRow(queue, 7));
    int32_t tag = -1;
    const uint8_t* got = WaitForRow(queue, &tag);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(tag, 7);  // the rows from before the reopen are gone
    EXPECT_TRUE(Carries(got, 4, 7));
    FreeRow(queue);
    FreeRowQueue(queue);
    EXPECT_EQ(queue.rows, nullptr);
}

// A queue never started, freed, or asked for impossible sizes hands out
// nothing and never waits.
TEST(RowQueue, AQueueWithoutBuffersHandsOutNothing) {
    RowQueue never;
    int32_t tag = -1;
    EXPECT_EQ(WaitForFreeRow(never), nullptr);
    EXPECT_EQ(WaitForRow(never, &tag), nullptr);
    EXPECT_FALSE(PutRow(never, 1));
    FreeRow(never);
    EXPECT_EQ(WaitForRow(never, nullptr), nullptr);

    const struct { int32_t capacity; size_t rowBytes; } bad[] = {
        {0, 8}, {-1, 8}, {4, 0}, {INT32_MAX, SIZE_MAX / 2}};
    for (const auto& b : bad) {
        RowQueue queue;
        EXPECT_FALSE(StartRowQueue(queue, b.capacity, b.rowBytes));
        EXPECT_EQ(queue.rows, nullptr);
        EXPECT_EQ(WaitForFreeRow(queue), nullptr);
        EXPECT_EQ(WaitForRow(queue, &tag), nullptr);
    }

    RowQueue freed;
    ASSERT_TRUE(StartRowQueue(freed, 2, 2));
    FreeRowQueue(freed);
    EXPECT_EQ(WaitForFreeRow(freed), nullptr);
    EXPECT_EQ(WaitForRow(freed, &tag), nullptr);
}

}  // namespace
