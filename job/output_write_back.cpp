// The write-back thread of one output (output_write_back.h).
#include "job/output_write_back.h"

namespace {

void WriteBackUntilStopped(void* context) {
    OutputWriteBack& writeBack = *static_cast<OutputWriteBack*>(context);
    writeBack.mutex.Lock();
    while (!writeBack.stop) {
        writeBack.wake.WaitFor(writeBack.mutex, kWriteBackPollMs);
        if (writeBack.stop) break;
        // The call may wait for the disk's queue: the lock is not held
        // meanwhile, so a stop is asked for at once and taken after it.
        WriteBack mark = writeBack.mark;
        writeBack.mutex.Unlock();
        StartWriteBack(mark);
        writeBack.mutex.Lock();
        writeBack.mark = mark;
    }
    writeBack.mutex.Unlock();
}

}  // namespace

void StartOutputWriteBack(OutputWriteBack& writeBack, const TempFile& temp) {
    StopOutputWriteBack(writeBack);
    writeBack.mark = PrepareWriteBack(temp);
    writeBack.stop = false;
    if (writeBack.mark.descriptor < 0) return;
    StartThread(writeBack.thread, WriteBackUntilStopped, &writeBack);
}

void StopOutputWriteBack(OutputWriteBack& writeBack) {
    if (writeBack.thread.native == nullptr) return;
    {
        ScopedLock lock(writeBack.mutex);
        writeBack.stop = true;
        writeBack.wake.WakeOne();
    }
    JoinThread(writeBack.thread);
}
