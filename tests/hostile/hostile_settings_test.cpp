// FilterOption at the real DLL with settings folders and files no host
// should give. Each case says what the dialog must show (which tells what
// was loaded), what is on disk afterwards, and that no file appeared under
// a name the host did not give.
//
// The record is process-wide, so each case first loads a known 64-byte
// record, kPrimed (direction 0, achromatic 0), from a folder of its own and
// confirms it; what the case's own load changes is then visible byte for
// byte in the next save, and a load that yields the defaults shows as
// direction 1 and achromatic 1 in the dialog.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests/hostile/plugin_host.h"

namespace {

constexpr char kFileName[] = "lm_focus.dat";

std::vector<uint8_t> Record(uint8_t seed, int32_t direction, int32_t achromatic) {
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < 56; ++i) bytes[i] = static_cast<uint8_t>(seed + 3 * i);
    std::memcpy(&bytes[56], &direction, 4);
    std::memcpy(&bytes[60], &achromatic, 4);
    return bytes;
}

const std::vector<uint8_t> kPrimed = Record(0x10, 0, 0);

class HostileSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(ThePlugin().filterOption, nullptr)
            << "LM_FOCUS.dll not loaded from beside the test";
        primeFolder_ = MakeFolder("prime");
        ASSERT_TRUE(WriteBytes(primeFolder_ + kFileName, kPrimed));
        const DialogSeen seen = RunOptions(primeFolder_, IDOK);
        ASSERT_TRUE(seen.appeared);
        ASSERT_TRUE(seen.radioUp && !seen.achromatic) << "the primed record did not load";
        ASSERT_EQ(ReadBytes(primeFolder_ + kFileName), kPrimed);
    }
    void TearDown() override { RemoveFolder(primeFolder_); }

    std::string primeFolder_;
};

void ExpectShows(const DialogSeen& seen, int32_t direction, bool achromatic) {
    EXPECT_TRUE(seen.appeared);
    EXPECT_FALSE(seen.watchdogFired);
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(seen.radioUp, direction == 0);
    EXPECT_EQ(seen.radioDown, direction == 1);
    EXPECT_EQ(seen.achromatic, achromatic);
}

// A folder whose path, with its trailing backslash, is exactly `length`
// bytes, made inside `base`; created when the system can hold it.
std::string FolderOfLength(const std::string& base, size_t length) {
    std::string folder = base + std::string(length - base.size() - 1, 'd') + "\\";
    if (length < MAX_PATH - 12) CreateDirectoryA(folder.substr(0, length - 1).c_str(), nullptr);
    return folder;
}

TEST_F(HostileSettings, FolderLengthsAroundThePathBuffer) {
    const std::string base = MakeFolder("lengths");
    // 243 bytes is the longest folder whose path fits the 256-byte buffer.
    for (size_t length : {242u, 243u}) {
        SCOPED_TRACE(length);
        const std::string folder = FolderOfLength(base, length);
        ASSERT_EQ(folder.size(), length);
        ASSERT_EQ(Listing(folder).size(), 0u) << "the folder could not be made";
        const DialogSeen seen = RunOptions(folder, IDOK);
        ExpectShows(seen, 1, true);  // no file yet: the defaults
        std::vector<uint8_t> expected = kPrimed;
        expected[56] = 1;
        expected[60] = 1;
        EXPECT_EQ(ReadBytes(folder + kFileName), expected);
        EXPECT_EQ(Listing(folder), std::set<std::string>{kFileName});
    }
    // Too long: the path must neither overflow nor be cut short into the
    // name of another file. A decoy waits where a cut-short path would
    // point: it must be neither read (the dialog shows the defaults) nor
    // written.
    const std::vector<uint8_t> decoy = Record(0x77, 0, 0);
    for (size_t length : {244u, 1000u}) {
        SCOPED_TRACE(length);
        const std::string folder = FolderOfLength(base, length);
        const std::string cutShort = (folder + kFileName).substr(0, 255);
        ASSERT_TRUE(WriteBytes(cutShort, decoy)) << cutShort;
        const std::string decoyFolder = cutShort.substr(0, cutShort.find_last_of('\\') + 1);
        const std::set<std::string> before = Listing(decoyFolder);
        const std::set<std::string> baseBefore = Listing(base);

        const DialogSeen seen = RunOptions(folder, IDOK);
        ExpectShows(seen, 1, true);
        EXPECT_EQ(ReadBytes(cutShort), decoy);
        EXPECT_EQ(Listing(decoyFolder), before);
        EXPECT_EQ(Listing(base), baseBefore);
        bool exists = true;
        ReadBytes(folder + kFileName, &exists);
        EXPECT_FALSE(exists);
    }
    RemoveFolder(base);
}

TEST_F(HostileSettings, FileLengthsReplaceOnlyTheLeadingBytes) {
    const std::string folder = MakeFolder("sizes");
    const std::string path = folder + kFileName;
    for (size_t length : {0u, 1u, 60u, 64u, 65u, 4096u}) {
        SCOPED_TRACE(length);
        // Re-prime: the previous case left its own record behind.
        ASSERT_TRUE(WriteBytes(path, kPrimed));
        RunOptions(folder, IDOK);
        // The file: new bytes everywhere, direction 1 and achromatic 1 in
        // fields 14 and 15 where the file reaches them.
        std::vector<uint8_t> file(length);
        for (size_t i = 0; i < length; ++i) file[i] = static_cast<uint8_t>(0xA0 + i);
        const std::vector<uint8_t> ones = Record(0, 1, 1);
        for (size_t i = 56; i < 64 && i < length; ++i) file[i] = ones[i];
        ASSERT_TRUE(WriteBytes(path, file));

        std::vector<uint8_t> expected = kPrimed;
        std::memcpy(expected.data(), file.data(), length < 64 ? length : 64);
        int32_t direction = 0, achromatic = 0;
        std::memcpy(&direction, &expected[56], 4);
        std::memcpy(&achromatic, &expected[60], 4);

        const DialogSeen seen = RunOptions(folder, IDOK);
        ExpectShows(seen, direction, achromatic != 0);
        EXPECT_EQ(ReadBytes(path), expected) << "saved bytes after a " << length << "-byte file";
        EXPECT_EQ(Listing(folder), std::set<std::string>{kFileName});
    }
    RemoveFolder(folder);
}

TEST_F(HostileSettings, FileThatIsAFolderGivesDefaultsAndStaysAFolder) {
    const std::string folder = MakeFolder("isfolder");
    ASSERT_TRUE(CreateDirectoryA((folder + kFileName).c_str(), nullptr));
    const DialogSeen seen = RunOptions(folder, IDOK);
    ExpectShows(seen, 1, true);
    const DWORD attributes = GetFileAttributesA((folder + kFileName).c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(Listing(folder), std::set<std::string>{kFileName});
    EXPECT_TRUE(Listing(folder + kFileName + "\\").empty());
    RemoveFolder(folder);
}

TEST_F(HostileSettings, ReadOnlyFileIsLoadedAndNotReplacedWhereTheSystemRefuses) {
    const std::string folder = MakeFolder("readonly");
    const std::string path = folder + kFileName;
    const std::vector<uint8_t> stored = Record(0x40, 1, 0);
    ASSERT_TRUE(WriteBytes(path, stored));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // Windows refuses to truncate a read-only file. Wine running as root
    // does not (Unix permissions do not bind root), so ask the system what
    // it does with a file of its own first.
    const std::string probe = folder + "probe.tmp";
    ASSERT_TRUE(WriteBytes(probe, {1, 2, 3}));
    ASSERT_TRUE(SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE truncated = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool systemRefuses = truncated == INVALID_HANDLE_VALUE;
    if (!systemRefuses) CloseHandle(truncated);
    SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(probe.c_str());
    std::printf("read-only files %s replaced on this system\n",
                systemRefuses ? "cannot be" : "CAN be");

    // The click on the check box makes the record differ from the file.
    const DialogSeen seen = RunOptions(folder, IDOK, [](HWND dialog) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(100, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, 100)));
    });
    ExpectShows(seen, 1, false);  // the file was read
    std::vector<uint8_t> clicked = stored;
    clicked[60] = 1;
    EXPECT_EQ(ReadBytes(path), systemRefuses ? stored : clicked);
    EXPECT_EQ(Listing(folder), std::set<std::string>{kFileName});
    RemoveFolder(folder);
}

TEST_F(HostileSettings, FileLockedByAnotherHandleIsNeitherReadNorWritten) {
    const std::string folder = MakeFolder("locked");
    const std::string path = folder + kFileName;
    const std::vector<uint8_t> stored = Record(0x50, 0, 0);
    ASSERT_TRUE(WriteBytes(path, stored));
    HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const DialogSeen seen = RunOptions(folder, IDOK);
    CloseHandle(lock);
    ExpectShows(seen, 1, true);  // cannot be opened: the defaults
    EXPECT_EQ(ReadBytes(path), stored);
    EXPECT_EQ(Listing(folder), std::set<std::string>{kFileName});
    RemoveFolder(folder);
}

// direction and achromatic come from the file as they are: any 32-bit value
// must bring the dialog up, and a confirmed dialog saves them unchanged. A
// direction other than 0 or 1 marks neither radio (-10 would name the check
// box, 110 - 10 = 100, and must leave it alone); any nonzero achromatic
// marks the check box, which has only two states.
TEST_F(HostileSettings, OddFieldValuesFromAFileAreShownSafelyAndKept) {
    const std::string folder = MakeFolder("odd");
    const std::string path = folder + kFileName;
    const struct { int32_t direction, achromatic; } cases[] = {
        {2, 2}, {-1, -1}, {-10, 0}, {INT32_MAX, INT32_MIN}, {INT32_MIN, 7}, {-110, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " / " + std::to_string(c.achromatic));
        const std::vector<uint8_t> stored = Record(0x30, c.direction, c.achromatic);
        ASSERT_TRUE(WriteBytes(path, stored));
        const DialogSeen seen = RunOptions(folder, IDOK);
        EXPECT_TRUE(seen.appeared);
        EXPECT_FALSE(seen.watchdogFired);
        EXPECT_EQ(seen.result, 1);
        EXPECT_FALSE(seen.radioUp);
        EXPECT_FALSE(seen.radioDown);
        EXPECT_EQ(seen.achromatic, c.achromatic != 0);
        EXPECT_EQ(ReadBytes(path), stored);
    }
    // A click on a radio replaces the odd value with the radio's own.
    const DialogSeen seen = RunOptions(folder, IDOK, [](HWND dialog) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(110, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, 110)));
    });
    EXPECT_TRUE(seen.appeared);
    std::vector<uint8_t> expected = Record(0x30, 0, 1);
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(Listing(folder), std::set<std::string>{kFileName});
    RemoveFolder(folder);
}

TEST_F(HostileSettings, MissingFolderGivesDefaultsAndIsNotCreated) {
    const std::string base = MakeFolder("missing");
    const DialogSeen seen = RunOptions(base + "not_there\\", IDOK);
    ExpectShows(seen, 1, true);
    EXPECT_TRUE(Listing(base).empty());
    RemoveFolder(base);
}

}  // namespace
