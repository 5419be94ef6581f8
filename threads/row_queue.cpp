// The bounded row queue between two pipeline threads: slots in a ring, one
// lock, a wake-up for each direction.
#include "threads/row_queue.h"

#include <new>

namespace {

uint8_t* SlotBytes(RowQueue& queue, int32_t slot) {
    return queue.rows.get() + static_cast<size_t>(slot) * queue.rowBytes;
}

// The slot the producer fills next. It does not move while the consumer
// frees rows (first goes up by one as count goes down by one).
int32_t NextFreeSlot(const RowQueue& queue) { return (queue.first + queue.count) % queue.capacity; }

}  // namespace

bool StartRowQueue(RowQueue& queue, int32_t capacity, size_t rowBytes) {
    FreeRowQueue(queue);
    if (capacity < 1 || rowBytes < 1 || rowBytes > SIZE_MAX / static_cast<size_t>(capacity)) {
        return false;
    }
    queue.rows.reset(new (std::nothrow) uint8_t[static_cast<size_t>(capacity) * rowBytes]);
    queue.tags.reset(new (std::nothrow) int32_t[static_cast<size_t>(capacity)]);
    if (queue.rows == nullptr || queue.tags == nullptr) {
        FreeRowQueue(queue);
        return false;
    }
    queue.capacity = capacity;
    queue.rowBytes = rowBytes;
    queue.mostHeld = 0;
    ReopenRowQueue(queue);
    return true;
}

void ReopenRowQueue(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    queue.first = 0;
    queue.count = 0;
    queue.closed = false;
}

void FreeRowQueue(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    queue.rows.reset();
    queue.tags.reset();
    queue.capacity = 0;
    queue.rowBytes = 0;
    queue.first = 0;
    queue.count = 0;
    queue.closed = true;  // nothing to hand out
}

uint8_t* WaitForFreeRow(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    while (!queue.closed && queue.count == queue.capacity) queue.rowFreed.Wait(queue.mutex);
    if (queue.closed) return nullptr;
    return SlotBytes(queue, NextFreeSlot(queue));
}

bool PutRow(RowQueue& queue, int32_t tag) {
    ScopedLock lock(queue.mutex);
    if (queue.closed || queue.count == queue.capacity) return false;
    queue.tags[NextFreeSlot(queue)] = tag;
    ++queue.count;
    if (queue.count > queue.mostHeld) queue.mostHeld = queue.count;
    queue.rowPut.WakeOne();
    return true;
}

const uint8_t* WaitForRow(RowQueue& queue, int32_t* tag) {
    ScopedLock lock(queue.mutex);
    while (!queue.closed && queue.count == 0) queue.rowPut.Wait(queue.mutex);
    if (queue.count == 0) return nullptr;
    if (tag != nullptr) *tag = queue.tags[queue.first];
    return SlotBytes(queue, queue.first);
}

void FreeRow(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    if (queue.count == 0) return;
    queue.first = (queue.first + 1) % queue.capacity;
    --queue.count;
    queue.rowFreed.WakeOne();
}

void CloseRowQueue(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    queue.closed = true;
    queue.rowPut.WakeAll();
    queue.rowFreed.WakeAll();
}

bool RowQueueClosed(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    return queue.closed;
}
