// The bounded queue of row groups between two pipeline threads: slots in a
// ring, one lock, a wake-up for each direction.
#include "threads/row_queue.h"

#include <new>

namespace {

size_t GroupBytes(const RowQueue& queue) { return static_cast<size_t>(queue.groupRows) * queue.rowBytes; }

uint8_t* SlotBytes(RowQueue& queue, int32_t slot) {
    return queue.buffers.get() + static_cast<size_t>(slot) * GroupBytes(queue);
}

// The slot the producer fills next. It does not move while the consumer
// frees groups (first goes up by one as count goes down by one).
int32_t NextFreeSlot(const RowQueue& queue) { return (queue.first + queue.count) % queue.capacity; }

}  // namespace

bool StartRowQueue(RowQueue& queue, int32_t capacity, int32_t groupRows, size_t rowBytes) {
    // Freeing first means a refused or failed start leaves the queue empty and closed, even if it
    // held buffers from an earlier run.
    FreeRowQueue(queue);
    // Dividing SIZE_MAX tests the product of the three sizes without forming it, and the earlier
    // tests keep both divisors at 1 or more. Were SIZE_MAX 4294967295, 1000 rows and 4 groups
    // would allow a rowBytes of at most 1073741.
    if (capacity < 1 || groupRows < 1 || rowBytes < 1 ||
        rowBytes > SIZE_MAX / static_cast<size_t>(groupRows) / static_cast<size_t>(capacity)) {
        return false;
    }
    const size_t groupBytes = static_cast<size_t>(groupRows) * rowBytes;
    queue.buffers.reset(new (std::nothrow) uint8_t[static_cast<size_t>(capacity) * groupBytes]);
    queue.firstRows.reset(new (std::nothrow) int32_t[static_cast<size_t>(capacity)]);
    queue.rowCounts.reset(new (std::nothrow) int32_t[static_cast<size_t>(capacity)]);
    if (queue.buffers == nullptr || queue.firstRows == nullptr || queue.rowCounts == nullptr) {
        FreeRowQueue(queue);
        return false;
    }
    queue.capacity = capacity;
    queue.groupRows = groupRows;
    queue.rowBytes = rowBytes;
    queue.mostHeld = 0;
    ReopenRowQueue(queue);
    return true;
}

void ReopenRowQueue(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    queue.first = 0;
    queue.count = 0;
    // Without buffers the queue stays closed, so the producer gets null rather than a slot in no
    // memory. mostHeld is left alone and so spans reopenings.
    queue.closed = queue.buffers == nullptr;
}

void FreeRowQueue(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    queue.buffers.reset();
    queue.firstRows.reset();
    queue.rowCounts.reset();
    queue.capacity = 0;
    queue.groupRows = 0;
    queue.rowBytes = 0;
    queue.first = 0;
    queue.count = 0;
    queue.closed = true;  // nothing to hand out
}

uint8_t* WaitForFreeGroup(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    while (!queue.closed && queue.count == queue.capacity) queue.groupFreed.Wait(queue.mutex);
    // This must come before NextFreeSlot, which would divide by a capacity of 0 on a freed queue.
    if (queue.closed) return nullptr;
    // Nothing is reserved here: count rises only in PutGroup, which works out the same slot again.
    // With capacity 3, first 2 and count 1 the slot is 0, and still 0 after FreeGroup makes first
    // 0 and count 0.
    return SlotBytes(queue, NextFreeSlot(queue));
}

bool PutGroup(RowQueue& queue, int32_t firstRow, int32_t rowCount) {
    ScopedLock lock(queue.mutex);
    if (queue.closed || queue.count == queue.capacity || rowCount < 1 || rowCount > queue.groupRows) {
        return false;
    }
    const int32_t slot = NextFreeSlot(queue);
    queue.firstRows[slot] = firstRow;
    queue.rowCounts[slot] = rowCount;
    ++queue.count;
    if (queue.count > queue.mostHeld) queue.mostHeld = queue.count;
    queue.groupPut.WakeOne();
    return true;
}

RowGroup WaitForGroup(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    while (!queue.closed && queue.count == 0) queue.groupPut.Wait(queue.mutex);
    RowGroup group;
    // Testing count, not closed, lets the groups put before closing still come out.
    if (queue.count == 0) return group;
    // The group stays counted until FreeGroup, so the producer cannot be given its slot while the
    // rows are read outside the lock.
    group.rows = SlotBytes(queue, queue.first);
    group.firstRow = queue.firstRows[queue.first];
    group.rowCount = queue.rowCounts[queue.first];
    return group;
}

void FreeGroup(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    if (queue.count == 0) return;
    queue.first = (queue.first + 1) % queue.capacity;
    --queue.count;
    queue.groupFreed.WakeOne();
}

void CloseRowQueue(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    // Set under the lock, so a waiter either sees it before sleeping or is already asleep and gets
    // the wake-up.
    queue.closed = true;
    queue.groupPut.WakeAll();
    queue.groupFreed.WakeAll();
}

bool RowQueueClosed(RowQueue& queue) {
    ScopedLock lock(queue.mutex);
    return queue.closed;
}
