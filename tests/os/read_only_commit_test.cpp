// A target made read-only while its new image was written (chmod 444, or
// the Windows read-only attribute) is kept by the final commit, on both
// platforms: CommitReplacing says ReadOnly, the file keeps its bytes and its
// mark, and the temporary file is gone. (POSIX renames over such a file
// without a word, and Windows refuses only with "access denied".)
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/support/files.h"
#include "os/file_access.h"

namespace {

TEST(ReadOnlyCommit, TheTargetIsKept) {
    const TempFolder scratch;
    const std::string target = JoinPath(scratch.Path(), "out.png");
    ASSERT_TRUE(WriteBytes(target, {'o', 'l', 'd'}));
    EXPECT_FALSE(IsReadOnly(target));
    TempFile temp;
    Message error;
    ASSERT_TRUE(CreateTempFile(target, temp, error)) << error.id;
    std::fputs("new", temp.file);
    ASSERT_TRUE(MakeReadOnly(target));
    EXPECT_TRUE(IsReadOnly(target));
    EXPECT_EQ(CommitReplacing(temp, target, error), CommitResult::ReadOnly);
    EXPECT_EQ(error.id, "output-read-only");
    EXPECT_EQ(ReadBytes(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(StillReadOnly(target));
    EXPECT_EQ(Listing(scratch.Path()), (std::set<std::string>{"out.png"}));

    // A target that is not read-only is replaced as before.
    const std::string other = JoinPath(scratch.Path(), "other.png");
    ASSERT_TRUE(WriteBytes(other, {'o', 'l', 'd'}));
    ASSERT_TRUE(CreateTempFile(other, temp, error)) << error.id;
    std::fputs("new", temp.file);
    EXPECT_EQ(CommitReplacing(temp, other, error), CommitResult::Ok) << error.id;
    EXPECT_EQ(ReadBytes(other), (Bytes{'n', 'e', 'w'}));
}

}  // namespace
