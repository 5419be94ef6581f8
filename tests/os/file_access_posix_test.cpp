// What only the native file access does: a replaced target keeps its
// permissions, a new one gets those of a new file, a read-only one (no
// write bit, whoever runs the test, root included) is never replaced, and a
// symbolic link as the output stays a link while the file it leads to is
// replaced; each with the unnamed temporary file (O_TMPFILE) and the named
// one the file systems without it get.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/support/files.h"
#include "os/file_access.h"

namespace {

// The two ways a temporary file is made: unnamed where allowed, named.
const bool kUnnamedAllowed[] = {true, false};

const char* WayName(bool allowUnnamed) { return allowUnnamed ? "unnamed where allowed" : "named"; }

bool WriteThroughTemp(const std::string& target, const std::string& text, Message& error,
                      bool allowUnnamed) {
    TempFile temp;
    if (!CreateTempFile(target, temp, error, allowUnnamed)) return false;
    std::fputs(text.c_str(), temp.file);
    return CommitReplacing(temp, target, error) == CommitResult::Ok;
}

mode_t ModeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FileAccessPosix, PermissionsOfTheTargetAreKept) {
    for (bool allowUnnamed : kUnnamedAllowed) {
        SCOPED_TRACE(WayName(allowUnnamed));
        const TempFolder scratch;
        const std::string& folder = scratch.Path();
        const std::string target = JoinPath(folder, "kept.png");
        ASSERT_TRUE(WriteBytes(target, {'o', 'l', 'd'}));
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        Message error;
        ASSERT_TRUE(WriteThroughTemp(target, "new", error, allowUnnamed)) << error.id;
        EXPECT_EQ(ModeOf(target), 0640u);

        const mode_t mask = umask(022);
        const std::string fresh = JoinPath(folder, "fresh.png");
        ASSERT_TRUE(WriteThroughTemp(fresh, "new", error, allowUnnamed)) << error.id;
        umask(mask);
        EXPECT_EQ(ModeOf(fresh), 0644u);  // not the temporary file's 0600
        EXPECT_EQ(Listing(folder), (std::set<std::string>{"fresh.png", "kept.png"}));
    }
}

// The mode is looked at right before the rename, which would replace the
// name whatever the old file's mode: a target made read-only while the
// image was written is kept, and the temporary file removed.
TEST(FileAccessPosix, ReadOnlyTargetsAreNeverReplaced) {
    const struct {
        mode_t mode;
        bool readOnly;
    } cases[] = {
        {0444, true}, {0400, true}, {0555, true}, {0500, true}, {0000, true},
        {0644, false}, {0600, false}, {0200, false},
        // Writable by others, not by its owner: read-only for the owner,
        // not for root.
        {0022, geteuid() != 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode);
        const TempFolder scratch;
        const std::string target = JoinPath(scratch.Path(), "out.png");
        ASSERT_TRUE(WriteBytes(target, {'o', 'l', 'd'}));
        TempFile temp;
        Message error;
        ASSERT_TRUE(CreateTempFile(target, temp, error)) << error.id;
        std::fputs("new", temp.file);
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);  // after the run began
        EXPECT_EQ(IsReadOnly(target), c.readOnly);
        const CommitResult committed = CommitReplacing(temp, target, error);
        EXPECT_EQ(ModeOf(target), c.mode);
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);  // to read it back as any user
        const Bytes bytes = ReadBytes(target);
        if (c.readOnly) {
            EXPECT_EQ(committed, CommitResult::ReadOnly);
            EXPECT_EQ(error.id, "output-read-only");
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
        } else {
            EXPECT_EQ(committed, CommitResult::Ok) << error.id;
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
        }
        EXPECT_EQ(Listing(scratch.Path()), (std::set<std::string>{"out.png"}));
    }
    // Nothing there, or a folder, is not a read-only file.
    const TempFolder scratch;
    EXPECT_FALSE(IsReadOnly(JoinPath(scratch.Path(), "none.png")));
    EXPECT_FALSE(IsReadOnly(scratch.Path()));
}

TEST(FileAccessPosix, SymbolicLinkStaysALink) {
    for (bool allowUnnamed : kUnnamedAllowed) {
        SCOPED_TRACE(WayName(allowUnnamed));
        const TempFolder scratch;
        const std::string& folder = scratch.Path();
        ASSERT_TRUE(MakeFolder(JoinPath(folder, "real")));
        const std::string file = JoinPath(JoinPath(folder, "real"), "picture.png");
        const std::string link = JoinPath(folder, "link.png");
        ASSERT_TRUE(WriteBytes(file, {'o', 'l', 'd'}));
        ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
        const std::string target = WriteTarget(link);
        EXPECT_EQ(WriteTarget(file), file);
        Message error;
        ASSERT_TRUE(WriteThroughTemp(target, "new", error, allowUnnamed)) << error.id;
        struct stat info;
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        bool exists = false;
        const Bytes bytes = ReadBytes(file, &exists);
        ASSERT_TRUE(exists);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
        // Nothing else is left in either folder.
        EXPECT_EQ(Listing(folder), (std::set<std::string>{"link.png", "real"}));
        EXPECT_EQ(Listing(JoinPath(folder, "real")), (std::set<std::string>{"picture.png"}));
    }
}

TEST(FileAccessPosix, DiscardedTempFileLeavesNothing) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const std::string target = JoinPath(folder, "out.png");
    Message error;
    // The named way: ".out.png.XXXXXX.tmp" while it is written.
    TempFile temp;
    ASSERT_TRUE(CreateTempFile(target, temp, error, false)) << error.id;
    EXPECT_EQ(temp.path.rfind(JoinPath(folder, ".out.png."), 0), 0u) << temp.path;
    EXPECT_EQ(temp.path.substr(temp.path.size() - 4), ".tmp");
    const std::string path = temp.path;
    EXPECT_TRUE(PathExists(path));
    DiscardTempFile(temp);
    EXPECT_FALSE(PathExists(path));
    // The unnamed way (the test folder's file system allows it): nothing in
    // the folder while it is written, nothing after.
    ASSERT_TRUE(CreateTempFile(target, temp, error)) << error.id;
    EXPECT_EQ(temp.path, "");
    ASSERT_GT(std::fputs("bytes", temp.file), 0);
    ASSERT_EQ(std::fflush(temp.file), 0);
    EXPECT_EQ(Listing(folder), std::set<std::string>{});
    DiscardTempFile(temp);
    EXPECT_EQ(Listing(folder), std::set<std::string>{});
}

// Never replacing: the unnamed file is linked straight to the target's name,
// and a file that is there by then stays as it was.
TEST(FileAccessPosix, NeverReplacingKeepsWhatIsThere) {
    for (bool allowUnnamed : kUnnamedAllowed) {
        SCOPED_TRACE(WayName(allowUnnamed));
        const TempFolder scratch;
        const std::string& folder = scratch.Path();
        const std::string target = JoinPath(folder, "out.png");
        Message error;
        TempFile temp;
        ASSERT_TRUE(CreateTempFile(target, temp, error, allowUnnamed)) << error.id;
        std::fputs("first", temp.file);
        ASSERT_EQ(CommitNeverReplacing(temp, target, error), CommitResult::Ok) << error.id;
        ASSERT_TRUE(CreateTempFile(target, temp, error, allowUnnamed)) << error.id;
        std::fputs("second", temp.file);
        EXPECT_EQ(CommitNeverReplacing(temp, target, error), CommitResult::Exists);
        const Bytes bytes = ReadBytes(target);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first");
        EXPECT_EQ(Listing(folder), (std::set<std::string>{"out.png"}));
    }
}

}  // namespace

namespace {

// The page cache's count of a file's pages by state (the cachestat system
// call, Linux 6.5 on); false where the kernel lacks it.
struct PageStates {
    uint64_t cached = 0, dirty = 0, writeback = 0, evicted = 0, recentlyEvicted = 0;
};

bool PageStatesOf(int descriptor, uint64_t from, uint64_t length, PageStates& states) {
    struct {
        uint64_t offset, length;
    } range = {from, length};
    constexpr long kCachestat = 451;  // the same number on every architecture
    return syscall(kCachestat, descriptor, &range, &states, 0) == 0;
}

}  // namespace

// Early write-back asks the disk for the whole pages written so far and no
// more: they leave the dirty state at once (they are being written or are
// on the disk), the page still being filled is left, and the commit that
// follows gives the file its bytes unchanged.
TEST(FileAccessPosix, EarlyWriteBackStartsTheWholePagesWrittenAndTheCommitKeepsTheBytes) {
    const TempFolder scratch;
    const std::string target = JoinPath(scratch.Path(), "out.png");
    Message error;
    TempFile temp;
    ASSERT_TRUE(CreateTempFile(target, temp, error)) << error.id;
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t whole = (kWriteBackStep / page + 3) * page;
    Bytes bytes(whole + 100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    WriteBack writeBack = PrepareWriteBack(temp);
    ASSERT_EQ(writeBack.descriptor, fileno(temp.file));

    // Less than a step written: nothing asked yet.
    ASSERT_EQ(std::fwrite(bytes.data(), 1, kWriteBackStep / 2, temp.file), kWriteBackStep / 2);
    ASSERT_EQ(std::fflush(temp.file), 0);
    StartWriteBack(writeBack);
    EXPECT_EQ(writeBack.started, 0u);

    ASSERT_EQ(std::fwrite(bytes.data() + kWriteBackStep / 2, 1, bytes.size() - kWriteBackStep / 2, temp.file),
              bytes.size() - kWriteBackStep / 2);
    ASSERT_EQ(std::fflush(temp.file), 0);
    PageStates before;
    const bool counted = PageStatesOf(writeBack.descriptor, 0, whole, before);
    StartWriteBack(writeBack);
    EXPECT_EQ(writeBack.started, whole);
    PageStates after;
    // The system's own flusher may have taken the pages first: then there
    // is nothing to tell apart.
    if (counted && before.dirty > 0 && PageStatesOf(writeBack.descriptor, 0, whole, after)) {
        EXPECT_EQ(after.dirty, 0u) << "of " << before.dirty << " dirty pages";
    }
    EXPECT_EQ(writeBack.descriptor, fileno(temp.file));

    ASSERT_EQ(CommitReplacing(temp, target, error), CommitResult::Ok) << error.id;
    EXPECT_TRUE(ReadBytes(target) == bytes);
}
