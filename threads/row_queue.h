// A small bounded queue of rows between one producer thread and one
// consumer thread: the stages of one file's overlapped run (decoder ahead of
// the filter, encoder behind it) hand rows over through it.
//
// The capacity and the size of a row are fixed at the start and the row
// buffers are allocated once, so the memory never grows with the height of
// the image. Rows are written and read in place: the producer asks for a
// free buffer (waiting while the queue is full), fills it and puts it with a
// tag (the row's number); the consumer asks for the oldest row (waiting
// while the queue is empty), reads it and frees it. The buffers the two
// hold at one time are never the same one.
//
// Closing wakes both sides, so either can end early: from then on the
// producer gets no free buffer (and a row it puts is dropped), and the
// consumer gets the rows already put and then none. The consumer closes to
// say it wants no more rows; the producer closes to say there are no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "threads/threads.h"

struct RowQueue {
    Mutex mutex;
    Condition rowPut;    // a row was put, or the queue closed
    Condition rowFreed;  // a row was freed, or the queue closed
    int32_t capacity = 0;
    size_t rowBytes = 0;
    std::unique_ptr<uint8_t[]> rows;  // capacity * rowBytes
    std::unique_ptr<int32_t[]> tags;  // the tag put with each row
    int32_t first = 0;     // the slot of the oldest row put
    int32_t count = 0;     // rows put and not yet freed
    bool closed = true;    // until started
    int32_t mostHeld = 0;  // the most rows held at once since the start
};

// Allocates the buffers and opens the queue, empty. False (nothing held)
// when the memory cannot be had or the sizes are not positive. No thread may
// be using the queue.
bool StartRowQueue(RowQueue& queue, int32_t capacity, size_t rowBytes);

// Empties and opens the queue again, keeping its buffers (for a new run of
// its two threads). No thread may be using the queue.
void ReopenRowQueue(RowQueue& queue);

// Releases the buffers. No thread may be using the queue.
void FreeRowQueue(RowQueue& queue);

// Producer: a free buffer of rowBytes to fill, waiting while the queue is
// full; null once it is closed.
uint8_t* WaitForFreeRow(RowQueue& queue);
// Producer: the buffer WaitForFreeRow gave is queued with `tag`. False when
// the queue has been closed meanwhile: the row is dropped.
bool PutRow(RowQueue& queue, int32_t tag);

// Consumer: the oldest row (its tag in *tag, when tag is not null), waiting
// while the queue is empty; null once it is closed and no row is left.
const uint8_t* WaitForRow(RowQueue& queue, int32_t* tag);
// Consumer: done with the row WaitForRow gave; its buffer goes back to the
// producer.
void FreeRow(RowQueue& queue);

// Either side: closes the queue and wakes both.
void CloseRowQueue(RowQueue& queue);
bool RowQueueClosed(RowQueue& queue);
