// A small bounded queue of row groups between one producer thread and one
// consumer thread: the stages of one file's overlapped run (decoder ahead of
// the filter, encoder behind it) hand rows over through it.
//
// Rows cross in groups, not one by one: each hand-over costs a lock and
// often a wake-up of the other thread, so a group of many narrow rows costs
// what one row did. A group is up to groupRows rows of rowBytes each, in one
// buffer; it carries the number of its first row and how many rows it holds
// (the last group of an image, or the one before a failure, may be short).
//
// The capacity (in groups), the rows of a group and the size of a row are
// fixed at the start and the buffers are allocated once, so the memory never
// grows with the height of the image. Groups are written and read in place:
// the producer asks for a free buffer (waiting while the queue is full),
// fills it and puts it; the consumer asks for the oldest group (waiting
// while the queue is empty), reads it and frees it. The buffers the two
// hold at one time are never the same one.
//
// Closing wakes both sides, so either can end early: from then on the
// producer gets no free buffer (and a group it puts is dropped), and the
// consumer gets the groups already put and then none. The consumer closes
// to say it wants no more rows; the producer closes to say there are no
// more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "threads/threads.h"

struct RowGroup {
    const uint8_t* rows = nullptr;  // rowCount rows of rowBytes, one after the other
    int32_t firstRow = 0;
    int32_t rowCount = 0;
};

struct RowQueue {
    Mutex mutex;
    Condition groupPut;    // a group was put, or the queue closed
    Condition groupFreed;  // a group was freed, or the queue closed
    int32_t capacity = 0;  // groups
    int32_t groupRows = 0;
    size_t rowBytes = 0;
    std::unique_ptr<uint8_t[]> buffers;   // capacity * groupRows * rowBytes
    std::unique_ptr<int32_t[]> firstRows;  // each group's first row, as put
    std::unique_ptr<int32_t[]> rowCounts;  // each group's rows, as put
    int32_t first = 0;     // the slot of the oldest group put
    int32_t count = 0;     // groups put and not yet freed
    bool closed = true;    // until started
    int32_t mostHeld = 0;  // the most groups held at once since the start
};

// Allocates the buffers and opens the queue, empty. False (nothing held)
// when the memory cannot be had or the sizes are not positive. No thread may
// be using the queue.
bool StartRowQueue(RowQueue& queue, int32_t capacity, int32_t groupRows, size_t rowBytes);

// Empties and opens the queue again, keeping its buffers (for a new run of
// its two threads). No thread may be using the queue.
void ReopenRowQueue(RowQueue& queue);

// Releases the buffers. No thread may be using the queue.
void FreeRowQueue(RowQueue& queue);

// Producer: a free buffer of groupRows * rowBytes to fill, waiting while the
// queue is full; null once it is closed.
uint8_t* WaitForFreeGroup(RowQueue& queue);
// Producer: the buffer WaitForFreeGroup gave is queued, holding rows
// firstRow .. firstRow + rowCount - 1 (1 <= rowCount <= groupRows). False
// when the queue has been closed meanwhile or the count is impossible: the
// group is dropped.
bool PutGroup(RowQueue& queue, int32_t firstRow, int32_t rowCount);

// Consumer: the oldest group, waiting while the queue is empty; one with no
// rows (rows null) once it is closed and no group is left.
RowGroup WaitForGroup(RowQueue& queue);
// Consumer: done with the group WaitForGroup gave; its buffer goes back to
// the producer.
void FreeGroup(RowQueue& queue);

// Either side: closes the queue and wakes both.
void CloseRowQueue(RowQueue& queue);
bool RowQueueClosed(RowQueue& queue);
