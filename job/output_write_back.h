// The temporary output written back to the disk while the image is still
// being made: a thread of the job's own wakes every kWriteBackPollMs and
// asks the disk to start writing what the encoder has written so far
// (os/file_access.h StartWriteBack), so the flush before the rename has
// little left to wait for.
//
// It touches the file's descriptor alone, never the stream the encoder and
// its threads write, and no stage of the run ever waits for it: a call
// that the disk's queue holds up delays only this thread. The output's
// bytes are the same with it or without it. Where the platform offers no
// early write-back (Windows), no thread is started.
#pragma once

#include "os/file_access.h"
#include "threads/threads.h"

constexpr int kWriteBackPollMs = 10;

struct OutputWriteBack {
    Mutex mutex;
    Condition wake;
    bool stop = false;  // under mutex
    WriteBack mark;     // under mutex while the thread runs
    Thread thread;      // native: null while no thread runs
};

// Starts the thread for `temp`, whose stream must stay open until
// StopOutputWriteBack. Nothing runs where the platform has no early
// write-back or no thread can be had: the commit's flush then does it all,
// as it would anyway.
void StartOutputWriteBack(OutputWriteBack& writeBack, const TempFile& temp);

// Stops the thread and waits for it (a call into the system it is in
// finishes first). Nothing happens when none runs. Before the temporary
// file is committed or discarded: its descriptor must outlive the thread.
void StopOutputWriteBack(OutputWriteBack& writeBack);
