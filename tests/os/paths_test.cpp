// Paths as the system splits them: the folder and the name of a path, a
// folder and a name joined, and the key two spellings of one name share.
#include <gtest/gtest.h>

#include <string>

#include "os/paths.h"

namespace {

#if defined(_WIN32)
const bool kBackslashSeparates = true;
#else
const bool kBackslashSeparates = false;
#endif

TEST(Paths, FolderAndNameSplitAtTheLastSeparator) {
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"a.png", "", "a.png"},
        {"in/a.png", "in/", "a.png"},
        {"/deep/in/a.b.png", "/deep/in/", "a.b.png"},
        {"in/", "in/", ""},
        {"/", "/", ""},
        {"", "", ""},
        {".hidden", "", ".hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderOf(c.path), c.folder);
        EXPECT_EQ(NameOf(c.path), c.name);
        EXPECT_EQ(FolderOf(c.path) + NameOf(c.path), c.path);  // nothing lost between them
    }
    // A backslash separates only on Windows; elsewhere it is part of a name.
    EXPECT_EQ(NameOf("in\\a.png"), kBackslashSeparates ? "a.png" : "in\\a.png");
    EXPECT_EQ(FolderOf("C:\\in/x\\a.png"), kBackslashSeparates ? "C:\\in/x\\" : "C:\\in/");
    // A drive is no separator: the whole of "C:a.png" is the name.
    EXPECT_EQ(NameOf("C:a.png"), "C:a.png");
    EXPECT_EQ(IsPathSeparator('\\'), kBackslashSeparates);
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_TRUE(IsPathSeparator(PathSeparator()));
}

TEST(Paths, JoinPutsOneSeparatorBetween) {
    const std::string s(1, PathSeparator());
    const struct {
        std::string folder, name, joined;
    } cases[] = {
        {"a", "b", "a" + s + "b"},
        {"a" + s, "b", "a" + s + "b"},
        {"a" + s, "b" + s, "a" + s + "b" + s},
        {"a/", "b", "a/b"},  // "/" separates on both
        {"", "b", "b"},      // no folder: the name alone
    };
    for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder;
}

TEST(Paths, NameKeyIgnoresCaseOnlyOnWindows) {
    EXPECT_EQ(NameKey("out/Photo.JPG") == NameKey("out/photo.jpg"), kBackslashSeparates);
    EXPECT_EQ(NameKey("out/a.png"), NameKey("out/a.png"));
    EXPECT_NE(NameKey("out/a.png"), NameKey("out/b.png"));
    // Letters beyond ASCII are left as they are: Ä and ä stay apart.
    EXPECT_NE(NameKey("\xC3\x84.png"), NameKey("\xC3\xA4.png"));
}

}  // namespace
