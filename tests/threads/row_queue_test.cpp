// The bounded queue of row groups between two threads: groups arrive once
// each, in order and intact, with their first row and count, whatever the
// capacity and group size; the producer waits while it is full; closing
// from either side wakes the other and ends the hand-over.
#include "threads/row_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Rows 0 .. rows - 1 in whole groups, the last one short when the rows do
// not divide; each row's bytes say its number.
struct Producer {
    RowQueue* queue = nullptr;
    int32_t rows = 0;               // rows to put
    bool closeAtEnd = true;         // close once all are put
    std::atomic<int32_t> put{0};    // groups put so far
    std::atomic<bool> refused{false};  // WaitForFreeGroup said closed
};

void Produce(void* context) {
    Producer& p = *static_cast<Producer*>(context);
    const int32_t groupRows = p.queue->groupRows;
    const size_t rowBytes = p.queue->rowBytes;
    for (int32_t first = 0; first < p.rows; first += groupRows) {
        uint8_t* group = WaitForFreeGroup(*p.queue);
        if (group == nullptr) {
            p.refused = true;
            return;
        }
        const int32_t count = std::min(groupRows, p.rows - first);
        for (int32_t i = 0; i < count; ++i) Fill(group + i * rowBytes, rowBytes, first + i);
        if (!PutGroup(*p.queue, first, count)) {
            p.refused = true;
            return;
        }
        ++p.put;
    }
    if (p.closeAtEnd) CloseRowQueue(*p.queue);
}

// A group's rows carry the numbers firstRow .. firstRow + rowCount - 1.
bool CarriesRows(const RowGroup& group, size_t rowBytes) {
    for (int32_t i = 0; i < group.rowCount; ++i) {
        if (!Carries(group.rows + i * rowBytes, rowBytes, group.firstRow + i)) return false;
    }
    return true;
}

TEST(RowQueue, EveryGroupArrivesOnceInOrderAndIntactAcrossThreads) {
    const struct { int32_t capacity, groupRows; size_t rowBytes; int32_t rows; } cases[] = {
        {1, 1, 1, 5000}, {2, 1, 3, 5000}, {8, 1, 96, 20000}, {3, 1, 4000, 2000},
        {1, 64, 48, 15000}, {4, 64, 64, 14857}, {4, 5, 12000, 303}, {2, 7, 3, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", groups of " +
                     std::to_string(c.groupRows) + " rows of " + std::to_string(c.rowBytes) + " bytes");
        RowQueue queue;
        ASSERT_TRUE(StartRowQueue(queue, c.capacity, c.groupRows, c.rowBytes));
        Producer producer;
        producer.queue = &queue;
        producer.rows = c.rows;
        Thread thread;
        ASSERT_TRUE(StartThread(thread, Produce, &producer));
        int32_t expected = 0;
        int32_t groups = 0;
        int32_t damaged = 0;
        for (RowGroup group = WaitForGroup(queue); group.rows != nullptr; group = WaitForGroup(queue)) {
            // Whole groups but the last, which holds what is left.
            const int32_t count = std::min(c.groupRows, c.rows - expected);
            if (group.firstRow != expected || group.rowCount != count || !CarriesRows(group, c.rowBytes)) {
                ++damaged;
            }
            expected += group.rowCount;
            ++groups;
            FreeGroup(queue);
        }
        JoinThread(thread);
        EXPECT_EQ(expected, c.rows);
        EXPECT_EQ(groups, (c.rows + c.groupRows - 1) / c.groupRows);
        EXPECT_EQ(damaged, 0);
        EXPECT_FALSE(producer.refused);
        EXPECT_GE(queue.mostHeld, 1);
        EXPECT_LE(queue.mostHeld, c.capacity);
    }
}

TEST(RowQueue, TheProducerWaitsWhileTheQueueIsFull) {
    for (int32_t capacity : {1, 4}) {
        SCOPED_TRACE(capacity);
        const int32_t groupRows = 3;
        RowQueue queue;
        ASSERT_TRUE(StartRowQueue(queue, capacity, groupRows, 16));
        Producer producer;
        producer.queue = &queue;
        producer.rows = (capacity + 3) * groupRows;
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
        // Each group freed lets exactly one more in; the rest drain in order.
        int32_t expected = 0;
        for (RowGroup group = WaitForGroup(queue); group.rows != nullptr; group = WaitForGroup(queue)) {
            EXPECT_EQ(group.firstRow, expected);
            EXPECT_EQ(group.rowCount, groupRows);
            EXPECT_TRUE(CarriesRows(group, 16));
            expected += group.rowCount;
            FreeGroup(queue);
        }
        JoinThread(thread);
        EXPECT_EQ(expected, (capacity + 3) * groupRows);
        EXPECT_EQ(queue.mostHeld, capacity);
    }
}

struct Consumer {
    RowQueue* queue = nullptr;
    int32_t taken = 0;  // rows
    bool inOrder = true;
};

void Consume(void* context) {
    Consumer& c = *static_cast<Consumer*>(context);
    for (RowGroup group = WaitForGroup(*c.queue); group.rows != nullptr; group = WaitForGroup(*c.queue)) {
        c.inOrder = c.inOrder && group.firstRow == c.taken && CarriesRows(group, c.queue->rowBytes);
        c.taken += group.rowCount;
        FreeGroup(*c.queue);
    }
}

// The producer says there are no more: the consumer, waiting on an empty
// queue or not, gets the groups put before the close and then none.
TEST(RowQueue, CloseByTheProducerLetsTheConsumerDrainThenEnd) {
    for (int32_t put : {0, 1, 3, 5}) {
        SCOPED_TRACE(put);
        RowQueue queue;
        ASSERT_TRUE(StartRowQueue(queue, 5, 2, 8));
        Consumer consumer;
        consumer.queue = &queue;
        Thread thread;
        ASSERT_TRUE(StartThread(thread, Consume, &consumer));
        for (int32_t g = 0; g < put; ++g) {
            uint8_t* group = WaitForFreeGroup(queue);
            ASSERT_NE(group, nullptr);
            Fill(group, 8, 2 * g);
            Fill(group + 8, 8, 2 * g + 1);
            ASSERT_TRUE(PutGroup(queue, 2 * g, 2));
        }
        CloseRowQueue(queue);
        JoinThread(thread);  // returns only if the close woke the consumer
        EXPECT_EQ(consumer.taken, 2 * put);
        EXPECT_TRUE(consumer.inOrder);
        EXPECT_TRUE(RowQueueClosed(queue));
        EXPECT_EQ(WaitForFreeGroup(queue), nullptr);
    }
}

// The consumer wants no more: a producer waiting on a full queue wakes and
// gets no buffer; a group put after the close is dropped.
TEST(RowQueue, CloseByTheConsumerStopsAWaitingProducer) {
    RowQueue queue;
    ASSERT_TRUE(StartRowQueue(queue, 2, 4, 8));
    Producer producer;
    producer.queue = &queue;
    producer.rows = 4000;
    producer.closeAtEnd = false;
    Thread thread;
    ASSERT_TRUE(StartThread(thread, Produce, &producer));
    RowGroup group = WaitForGroup(queue);
    ASSERT_NE(group.rows, nullptr);
    EXPECT_EQ(group.firstRow, 0);
    FreeGroup(queue);
    CloseRowQueue(queue);
    JoinThread(thread);  // returns only if the close woke the producer
    EXPECT_TRUE(producer.refused);
    EXPECT_LE(producer.put, 3);  // the capacity, plus the group freed
    // Groups put before the close are still there to take, and no more.
    int32_t left = 0;
    while (WaitForGroup(queue).rows != nullptr) {
        ++left;
        FreeGroup(queue);
    }
    EXPECT_EQ(left, producer.put - 1);
    EXPECT_FALSE(PutGroup(queue, 99, 1));
    EXPECT_EQ(WaitForGroup(queue).rows, nullptr);
}

TEST(RowQueue, ReopenEmptiesTheQueueAndKeepsItsBuffers) {
    RowQueue queue;
    ASSERT_TRUE(StartRowQueue(queue, 3, 2, 4));
    const uint8_t* buffers = queue.buffers.get();
    for (int32_t g = 0; g < 2; ++g) {
        Fill(WaitForFreeGroup(queue), 4, g);
        ASSERT_TRUE(PutGroup(queue, g, 1));
    }
    CloseRowQueue(queue);
    ReopenRowQueue(queue);
    EXPECT_FALSE(RowQueueClosed(queue));
    EXPECT_EQ(queue.buffers.get(), buffers);
    EXPECT_EQ(queue.mostHeld, 2);
    uint8_t* rows = WaitForFreeGroup(queue);
    ASSERT_NE(rows, nullptr);
    Fill(rows, 4, 7);
    Fill(rows + 4, 4, 8);
    ASSERT_TRUE(PutGroup(queue, 7, 2));
    const RowGroup got = WaitForGroup(queue);
    ASSERT_NE(got.rows, nullptr);
    EXPECT_EQ(got.firstRow, 7);  // the groups from before the reopen are gone
    EXPECT_EQ(got.rowCount, 2);
    EXPECT_TRUE(CarriesRows(got, 4));
    FreeGroup(queue);
    FreeRowQueue(queue);
    EXPECT_EQ(queue.buffers, nullptr);
}

// A group with no rows, or more than a buffer holds, is not put.
TEST(RowQueue, AGroupOfImpossibleSizeIsRefused) {
    RowQueue queue;
    ASSERT_TRUE(StartRowQueue(queue, 2, 3, 4));
    for (int32_t count : {0, -1, 4}) {
        ASSERT_NE(WaitForFreeGroup(queue), nullptr);
        EXPECT_FALSE(PutGroup(queue, 0, count)) << count;
    }
    ASSERT_TRUE(PutGroup(queue, 0, 3));
    EXPECT_EQ(queue.count, 1);
}

// A queue never started, freed, or asked for impossible sizes hands out
// nothing and never waits.
TEST(RowQueue, AQueueWithoutBuffersHandsOutNothing) {
    RowQueue never;
    EXPECT_EQ(WaitForFreeGroup(never), nullptr);
    EXPECT_EQ(WaitForGroup(never).rows, nullptr);
    EXPECT_FALSE(PutGroup(never, 1, 1));
    FreeGroup(never);
    ReopenRowQueue(never);  // still nothing to hand out
    EXPECT_EQ(WaitForFreeGroup(never), nullptr);
    EXPECT_EQ(WaitForGroup(never).rows, nullptr);

    const struct { int32_t capacity, groupRows; size_t rowBytes; } bad[] = {
        {0, 1, 8}, {-1, 1, 8}, {4, 1, 0}, {4, 0, 8}, {4, -3, 8}, {INT32_MAX, 1, SIZE_MAX / 2},
        {2, INT32_MAX, SIZE_MAX / 4}};
    for (const auto& b : bad) {
        RowQueue queue;
        EXPECT_FALSE(StartRowQueue(queue, b.capacity, b.groupRows, b.rowBytes));
        EXPECT_EQ(queue.buffers, nullptr);
        EXPECT_EQ(WaitForFreeGroup(queue), nullptr);
        EXPECT_EQ(WaitForGroup(queue).rows, nullptr);
    }

    RowQueue freed;
    ASSERT_TRUE(StartRowQueue(freed, 2, 2, 2));
    FreeRowQueue(freed);
    EXPECT_EQ(WaitForFreeGroup(freed), nullptr);
    EXPECT_EQ(WaitForGroup(freed).rows, nullptr);
}

}  // namespace
