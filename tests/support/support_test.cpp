// The test-support library itself: the suites trust it to give each case a
// fresh folder, to clean up after it, and to name and read files alike on
// both platforms.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Checks the file helpers against the real file system, mostly inside a TempFolder made for the
// case. The tests use the helpers on one another: Listing and ReadBytes confirm what WriteBytes,
// MakeFolder and the TempFolder destructor did. Platform branches cover what one system alone
// offers, such as symbolic links or UTF-16 conversion.
TEST(TempFolder, IsFreshEmptyAndEndsInTheSeparator) {
    const TempFolder first, second;
    EXPECT_NE(first.Path(), second.Path());
    for (const TempFolder* folder : {&first, &second}) {
        ASSERT_FALSE(folder->Path().empty());
        EXPECT_EQ(folder->Path().back(), PathSeparator());
        EXPECT_TRUE(Listing(folder->Path()).empty());
    }
}

TEST(TempFolder, GoesWithEverythingInItReadOnlyFilesToo) {
    std::string path;
    {
        // The inner scope ends the folder's life here, while path keeps its name for the checks
        // afterwards.
        const TempFolder folder;
        path = folder.Path();
        const std::string inner = JoinPath(path, "inner");
        ASSERT_TRUE(MakeFolder(inner));
        const std::string locked = JoinPath(inner, "read-only.dat");
        ASSERT_TRUE(WriteBytes(locked, {1, 2, 3}));
#if defined(_WIN32)
        // The ANSI call can take this path because all of it is ASCII.
        ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
#else
        ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
#endif
        ASSERT_TRUE(WriteBytes(JoinPath(path, "top.dat"), {}));
    }
    // Starts as true, so the check passes only if ReadBytes really sets it to false.
    bool exists = true;
    ReadBytes(JoinPath(path, "top.dat"), &exists);
    EXPECT_FALSE(exists);
    // Takes the path apart to look for the folder in its parent: "/tmp/lm_focus_ab/" loses its
    // last separator, name becomes "lm_focus_ab", and "/tmp/" is what gets listed.
    const std::string parent = path.substr(0, path.size() - 1);
    const std::string name = parent.substr(parent.find_last_of(PathSeparator()) + 1);
    EXPECT_EQ(Listing(parent.substr(0, parent.size() - name.size())).count(name), 0u);
}

TEST(Files, WrittenBytesReadBackAndAbsentFilesSaySo) {
    const TempFolder folder;
    const std::string path = JoinPath(folder.Path(), "bytes.dat");
    // The values 13, 10 and 26 are those a text-mode stream on Windows would alter, so they show
    // that both directions are binary. 10000 bytes exceed the 4096-byte read buffer and need three
    // reads: 4096, 4096 and 1808.
    for (const Bytes& bytes : {Bytes{}, Bytes{0, 255, 13, 10, 26}, Bytes(10000, 0x5A)}) {
        ASSERT_TRUE(WriteBytes(path, bytes));
        bool exists = false;
        EXPECT_EQ(ReadBytes(path, &exists), bytes);
        EXPECT_TRUE(exists);
    }
    bool exists = true;
    EXPECT_TRUE(ReadBytes(JoinPath(folder.Path(), "absent.dat"), &exists).empty());
    EXPECT_FALSE(exists);
    ASSERT_TRUE(MakeFolder(JoinPath(folder.Path(), "folder")));
    ReadBytes(JoinPath(folder.Path(), "folder"), &exists);
    EXPECT_FALSE(exists) << "a folder is not a file";
    // The parent folder "missing" does not exist, and WriteBytes must not create it; the listing
    // below confirms that nothing was left behind.
    EXPECT_FALSE(WriteBytes(JoinPath(folder.Path(), "missing" + std::string(1, PathSeparator()) + "x"), {1}));
    EXPECT_EQ(Listing(folder.Path()), (std::set<std::string>{"bytes.dat", "folder"}));
}

// Unlike ReadBytes' *exists, anything at the path counts: a folder, an
// empty file, a link that leads nowhere.
TEST(Files, PathExistsForAnythingStandingThere) {
    const TempFolder folder;
    const std::string file = JoinPath(folder.Path(), "empty.dat");
    const std::string sub = JoinPath(folder.Path(), "folder");
    ASSERT_TRUE(WriteBytes(file, {}));
    ASSERT_TRUE(MakeFolder(sub));
    struct Case { const char* what; std::string path; bool exists; };
    std::vector<Case> cases = {
        {"empty file", file, true},
        {"folder", sub, true},
        {"folder named with a separator", sub + PathSeparator(), true},
        {"absent", JoinPath(folder.Path(), "absent.dat"), false},
        {"under a file", JoinPath(file, "x"), false},
        {"in an absent folder", JoinPath(JoinPath(folder.Path(), "none"), "x"), false},
    };
#if !defined(_WIN32)
    // The target is never created, so the link exists while following it would fail.
    const std::string dangling = JoinPath(folder.Path(), "dangling");
    ASSERT_EQ(symlink(JoinPath(folder.Path(), "absent.dat").c_str(), dangling.c_str()), 0);
    cases.push_back({"link that leads nowhere", dangling, true});
#endif
    for (const Case& c : cases) EXPECT_EQ(PathExists(c.path), c.exists) << c.what;
}

TEST(Files, ProgramFolderHoldsTheRunningProgram) {
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), PathSeparator());
    bool found = false;
    for (const std::string& name : Listing(folder)) {
        // rfind from position 0 tests for a prefix, so the name matches with or without ".exe".
        found = found || name.rfind("support_tests", 0) == 0;
    }
    EXPECT_TRUE(found) << folder;
}

TEST(Files, NamesOutsideAsciiAreUtf8) {
    const TempFolder folder;
    // The cast matters where char is signed: a byte such as 0xE7 would be negative and pass the
    // comparison.
    for (char c : folder.Path()) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << folder.Path() << " is not ASCII";
    }
    const std::string name = "\xE7\x94\xBB\xE5\x83\x8F.dat";  // 画像.dat
    ASSERT_TRUE(WriteBytes(JoinPath(folder.Path(), name), {7}));
    // Comparing the whole set shows that the name comes back byte for byte and that no second,
    // wrongly converted name was created.
    EXPECT_EQ(Listing(folder.Path()), std::set<std::string>{name});
    EXPECT_EQ(ReadBytes(JoinPath(folder.Path(), name)), Bytes{7});
}

#if defined(_WIN32)
TEST(Files, WideAndUtf8RoundTripOutsideAscii) {
    const std::string utf8 = "\xE7\x94\xBB\xE5\x83\x8F-\xF0\x9F\x93\xB7";  // 画像-📷
    const std::wstring wide = Wide(utf8);
    EXPECT_EQ(wide, std::wstring(L"\u753B\u50CF-") + L"\xD83D\xDCF7");
    EXPECT_EQ(Utf8(wide), utf8);
    EXPECT_TRUE(Wide("").empty());
}
#endif

}  // namespace
