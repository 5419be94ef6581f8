// The settings file on real files in a fresh directory: path building, load
// with defaults, short and long files, exact 64-byte saves, and directories
// whose path does not fit. Runs natively over the POSIX stand-in and, in the
// Windows build, under Wine over kernel32's own short-handle routines. (What
// only the exported entry point shows, with files the system locks or will
// not replace, is in tests/hostile.)
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "contract/filter_settings.h"
#include "settings/settings_file.h"
#include "tests/support/files.h"

namespace {

bool FileExists(const std::string& path) {
    bool exists = false;
    ReadBytes(path, &exists);
    return exists;
}

Bytes ReadFile(const std::string& path) { return ReadBytes(path); }

void WriteFile(const std::string& path, const Bytes& bytes) {
    ASSERT_TRUE(WriteBytes(path, bytes)) << path;
}

Bytes RecordBytes() {
    Bytes bytes(sizeof(g_filterSettings));
    std::memcpy(bytes.data(), &g_filterSettings, bytes.size());
    return bytes;
}

// Bytes 0x40, 0x41, ... so every byte position is told apart.
Bytes Pattern(size_t size, uint8_t first) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

void SetRecord(const Bytes& bytes) {
    ASSERT_EQ(bytes.size(), sizeof(g_filterSettings));
    std::memcpy(&g_filterSettings, bytes.data(), bytes.size());
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir + "lm_focus.dat";
        SetRecord(Pattern(64, 0xA0));
    }
    void TearDown() override { g_filterSettings = FilterSettings{}; }
    TempFolder folder;
    const std::string dir = folder.Path();
    std::string file;
};

TEST(BuildSettingsPathTest, AppendsTheNameWithNoSeparator) {
    struct Case { const char* dir; const char* path; };
    const Case cases[] = {
        {"C:\\data\\", "C:\\data\\lm_focus.dat"},
        {"C:\\data", "C:\\datalm_focus.dat"},
        {"/srv/plug/", "/srv/plug/lm_focus.dat"},
        {"", "lm_focus.dat"},
    };
    for (const Case& c : cases) {
        char path[kSettingsPathBytes];
        ASSERT_TRUE(BuildSettingsPath(path, c.dir)) << c.dir;
        EXPECT_STREQ(path, c.path) << c.dir;
    }
}

TEST(BuildSettingsPathTest, FitsADirectoryOfAtMost243Bytes) {
    EXPECT_EQ(kMaxSettingsDirBytes, 243u);
    const std::string dir(243, 'd');
    char path[kSettingsPathBytes];
    ASSERT_TRUE(BuildSettingsPath(path, dir.c_str()));
    EXPECT_EQ(std::string(path), dir + "lm_focus.dat");
    EXPECT_EQ(path[255], '\0');  // the last byte of the buffer is the terminator
}

TEST(BuildSettingsPathTest, RefusesALongerDirectoryInsteadOfCuttingIt) {
    for (size_t length : {size_t(244), size_t(245), size_t(256), size_t(300), size_t(100000)}) {
        const std::string dir(length, 'd');
        char path[kSettingsPathBytes];
        std::memset(path, 'x', sizeof(path));
        EXPECT_FALSE(BuildSettingsPath(path, dir.c_str())) << length;
        EXPECT_EQ(path[0], '\0') << length;
        EXPECT_EQ(path[1], 'x') << length;  // nothing else written
    }
}

TEST_F(SettingsFileTest, AbsentFileSetsTheDefaultsAndKeepsTheRest) {
    const Bytes before = RecordBytes();
    EXPECT_EQ(LoadFilterSettings(dir.c_str()), 1);
    EXPECT_EQ(g_filterSettings.direction, 1);
    EXPECT_EQ(g_filterSettings.achromatic, 1);
    const Bytes after = RecordBytes();
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 56), Bytes(before.begin(), before.begin() + 56));
    EXPECT_FALSE(FileExists(file));  // loading never creates the file
}

TEST_F(SettingsFileTest, FreshRecordLoadedWithoutFileSavesZerosThenOneOne) {
    g_filterSettings = FilterSettings{};
    LoadFilterSettings(dir.c_str());
    ASSERT_EQ(SaveFilterSettings(dir.c_str()), 1);
    Bytes expected(64, 0);
    expected[56] = 1;  // direction, little-endian
    expected[60] = 1;  // achromatic
    EXPECT_EQ(ReadFile(file), expected);
}

TEST_F(SettingsFileTest, LoadsAFileOfAnyLengthOverTheLeadingBytes) {
    struct Case { size_t fileBytes; size_t replaced; };
    const Case cases[] = {{64, 64}, {60, 60}, {1, 1}, {0, 0}, {65, 64}, {100, 64}, {4096, 64}};
    for (const Case& c : cases) {
        const Bytes before = Pattern(64, 0xA0);
        SetRecord(before);
        const Bytes content = Pattern(c.fileBytes, 0x10);
        WriteFile(file, content);
        EXPECT_EQ(LoadFilterSettings(dir.c_str()), 1);
        Bytes expected = before;
        std::copy(content.begin(), content.begin() + c.replaced, expected.begin());
        EXPECT_EQ(RecordBytes(), expected) << c.fileBytes << "-byte file";
        EXPECT_EQ(ReadFile(file), content) << "loading leaves the file alone";
        ASSERT_EQ(SaveFilterSettings(dir.c_str()), 1);
        EXPECT_EQ(ReadFile(file), expected) << "saved after a " << c.fileBytes << "-byte file";
        EXPECT_EQ(Listing(dir), std::set<std::string>{"lm_focus.dat"});
    }
}

// The longest folders whose path still fits: a real folder of that length
// takes the file, and nothing else appears in it.
TEST_F(SettingsFileTest, FoldersOfTheLongestLengthsThatFitSaveAndLoad) {
    for (size_t length : {size_t(242), size_t(243)}) {
        ASSERT_LT(dir.size() + 1, length);
        const std::string inner =
            dir + std::string(length - dir.size() - 1, 'd') + PathSeparator();
        ASSERT_EQ(inner.size(), length);
        ASSERT_TRUE(MakeFolder(inner.substr(0, length - 1))) << length;
        g_filterSettings = FilterSettings{};
        LoadFilterSettings(inner.c_str());
        EXPECT_EQ(g_filterSettings.direction, 1) << "no file yet: the defaults";
        ASSERT_EQ(SaveFilterSettings(inner.c_str()), 1) << length;
        Bytes expected(64, 0);
        expected[56] = 1;
        expected[60] = 1;
        EXPECT_EQ(ReadFile(inner + "lm_focus.dat"), expected) << length;
        EXPECT_EQ(Listing(inner), std::set<std::string>{"lm_focus.dat"}) << length;
    }
}

TEST_F(SettingsFileTest, SixtyByteFileLeavesAchromaticAsItWas) {
    g_filterSettings.achromatic = 0;
    Bytes content(60, 0);
    content[56] = 1;  // direction 1 in the file
    WriteFile(file, content);
    LoadFilterSettings(dir.c_str());
    EXPECT_EQ(g_filterSettings.direction, 1);
    EXPECT_EQ(g_filterSettings.achromatic, 0);
}

TEST_F(SettingsFileTest, SaveWritesExactlyTheRecordLittleEndian) {
    g_filterSettings.direction = 0x01020304;
    g_filterSettings.achromatic = -2;
    for (size_t existing : {size_t(0), size_t(10), size_t(64), size_t(1000)}) {
        if (existing > 0) WriteFile(file, Bytes(existing, 0xEE));
        ASSERT_EQ(SaveFilterSettings(dir.c_str()), 1) << existing;
        const Bytes saved = ReadFile(file);
        ASSERT_EQ(saved.size(), 64u) << "over a " << existing << "-byte file";
        EXPECT_EQ(saved, RecordBytes());
        EXPECT_EQ(Bytes(saved.begin() + 56, saved.begin() + 64),
                  (Bytes{0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF}));
    }
}

TEST_F(SettingsFileTest, SaveThenLoadRestoresEveryByte) {
    const Bytes saved = Pattern(64, 0x31);
    SetRecord(saved);
    ASSERT_EQ(SaveFilterSettings(dir.c_str()), 1);
    SetRecord(Pattern(64, 0x90));
    LoadFilterSettings(dir.c_str());
    EXPECT_EQ(RecordBytes(), saved);
}

TEST_F(SettingsFileTest, MissingDirectoryLoadsDefaultsAndSaveFails) {
    const std::string missing = JoinPath(dir, std::string("missing") + PathSeparator());
    const Bytes before = RecordBytes();
    EXPECT_EQ(SaveFilterSettings(missing.c_str()), 0);
    EXPECT_EQ(RecordBytes(), before) << "a failed save leaves the record alone";
    EXPECT_FALSE(FileExists(missing + "lm_focus.dat"));
    EXPECT_EQ(LoadFilterSettings(missing.c_str()), 1);
    EXPECT_EQ(g_filterSettings.direction, 1);
    EXPECT_EQ(g_filterSettings.achromatic, 1);
    EXPECT_TRUE(Listing(dir).empty()) << "the missing folder is not made";
}

// "lm_focus.dat" that is a folder, not a file: neither opened nor created.
TEST_F(SettingsFileTest, FolderInPlaceOfTheFileLoadsDefaultsAndSaveFails) {
    const std::string inner = file + PathSeparator();
    const std::string marker = inner + "kept";
    ASSERT_TRUE(MakeFolder(file));
    WriteFile(marker, Bytes{1, 2, 3});
    EXPECT_EQ(LoadFilterSettings(dir.c_str()), 1);
    EXPECT_EQ(g_filterSettings.direction, 1);
    EXPECT_EQ(g_filterSettings.achromatic, 1);
    EXPECT_EQ(SaveFilterSettings(dir.c_str()), 0);
    EXPECT_EQ(ReadFile(marker), (Bytes{1, 2, 3}));
    EXPECT_EQ(Listing(dir), std::set<std::string>{"lm_focus.dat"}) << "still the folder";
    EXPECT_EQ(Listing(inner), std::set<std::string>{"kept"});
}

// A settingsDir whose path does not fit the 256-byte buffer must neither
// overflow it nor be cut into the name of another file. Decoy files sit
// where a cut path would land: the whole path cut to 255 bytes, and the
// directory cut to 243 bytes with the name appended.
TEST_F(SettingsFileTest, DirectoryTooLongForThePathTouchesNoOtherFile) {
    ASSERT_LT(dir.size(), 200u);
    for (size_t length : {size_t(244), size_t(1000), size_t(5244)}) {
        SCOPED_TRACE(length);
        const std::string settingsDir = dir + std::string(length - dir.size(), 'a');
        const std::string cutPath = (settingsDir + "lm_focus.dat").substr(0, 255);
        const std::string cutDir = settingsDir.substr(0, 243) + "lm_focus.dat";
        const Bytes decoy = Pattern(64, 0x01);
        WriteFile(cutPath, decoy);
        WriteFile(cutDir, decoy);
        const std::set<std::string> listed = Listing(dir);

        SetRecord(Pattern(64, 0xA0));
        EXPECT_EQ(LoadFilterSettings(settingsDir.c_str()), 1);
        EXPECT_EQ(g_filterSettings.direction, 1) << "loads as for an absent file";
        EXPECT_EQ(g_filterSettings.achromatic, 1);
        const Bytes record = RecordBytes();
        const Bytes before = Pattern(64, 0xA0);
        EXPECT_EQ(Bytes(record.begin(), record.begin() + 56), Bytes(before.begin(), before.begin() + 56));
        EXPECT_EQ(SaveFilterSettings(settingsDir.c_str()), 0);
        EXPECT_EQ(ReadFile(cutPath), decoy);
        EXPECT_EQ(ReadFile(cutDir), decoy);
        EXPECT_EQ(Listing(dir), listed) << "no file appeared";
    }
}

}  // namespace
