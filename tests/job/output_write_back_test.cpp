// The output's write-back thread (job/output_write_back.h): it asks for the
// bytes written to the temporary file while it runs, stops at once when
// told, and leaves the file's bytes as they were; on Windows, which has no
// early write-back, no thread starts at all.
#include "job/output_write_back.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace {

uint64_t StartedSoFar(OutputWriteBack& writeBack) {
    ScopedLock lock(writeBack.mutex);
    return writeBack.mark.started;
}

TEST(OutputWriteBack, AsksForWhatIsWrittenWhileItRunsAndStopsWhenTold) {
    const TempFolder scratch;
    const std::string target = JoinPath(scratch.Path(), "out.jpg");
    Message error;
    TempFile temp;
    ASSERT_TRUE(CreateTempFile(target, temp, error)) << error.id;
    Bytes bytes(2 * kWriteBackStep + 4096 * 5 + 10);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ (i >> 9));

    OutputWriteBack writeBack;
    StartOutputWriteBack(writeBack, temp);
    const bool runs = PrepareWriteBack(temp).descriptor >= 0;
    EXPECT_EQ(writeBack.thread.native != nullptr, runs);
    // Written in two halves while the thread runs, each a step or more:
    // the thread asks for some of the first, then for the second too.
    // Nothing here waits on a clock: a thread that never asked would hold
    // the test until its time limit.
    const size_t half = bytes.size() / 2;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, half, temp.file), half);
    ASSERT_EQ(std::fflush(temp.file), 0);
    while (runs && StartedSoFar(writeBack) == 0) {
        ScopedLock lock(writeBack.mutex);
        writeBack.wake.WaitFor(writeBack.mutex, 1);
    }
    EXPECT_LE(StartedSoFar(writeBack), half);
    ASSERT_EQ(std::fwrite(bytes.data() + half, 1, bytes.size() - half, temp.file), bytes.size() - half);
    ASSERT_EQ(std::fflush(temp.file), 0);
    while (runs && StartedSoFar(writeBack) <= half) {
        ScopedLock lock(writeBack.mutex);
        writeBack.wake.WaitFor(writeBack.mutex, 1);
    }
    // Whole pages: the last one, still being filled, is left.
    EXPECT_EQ(StartedSoFar(writeBack) % 4096, 0u);
    EXPECT_LE(StartedSoFar(writeBack), bytes.size());
    StopOutputWriteBack(writeBack);
    EXPECT_EQ(writeBack.thread.native, nullptr);
    StopOutputWriteBack(writeBack);  // a second stop does nothing

    ASSERT_EQ(CommitReplacing(temp, target, error), CommitResult::Ok) << error.id;
    EXPECT_TRUE(ReadBytes(target) == bytes);
}

}  // namespace
