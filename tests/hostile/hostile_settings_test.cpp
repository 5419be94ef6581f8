// FilterOption at the real DLL with settings files that only the system's
// own file calls under the real entry point can show: a file marked
// read-only and a file another handle holds locked. Each case says what the
// dialog must show (which tells what was loaded), what is on disk
// afterwards, and that no file appeared under a name the host did not give.
// The settings cases any file system shows (folder and file lengths, a
// folder in the file's place, a missing folder) are settings_tests' and run
// under Wine over kernel32 too; odd field values are the dialog suite's.
//
// The record is process-wide, so each case first loads a known 64-byte
// record, kPrimed (direction 0, achromatic 0), from a folder of its own and
// confirms it; a load that yields the defaults then shows as direction 1 and
// achromatic 1 in the dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tests/hostile/plugin_host.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/files.h"

namespace {

constexpr char kFileName[] = "lm_focus.dat";

Bytes Record(uint8_t seed, int32_t direction, int32_t achromatic) {
    Bytes bytes(64);
    for (size_t i = 0; i < 56; ++i) bytes[i] = static_cast<uint8_t>(seed + 3 * i);
    std::memcpy(&bytes[56], &direction, 4);
    std::memcpy(&bytes[60], &achromatic, 4);
    return bytes;
}

const Bytes kPrimed = Record(0x10, 0, 0);

// FilterOption on `folder`; `clicks` runs on the dialog, then OK ends it.
DialogRun Confirm(const std::string& folder, void (*clicks)(HWND dialog) = nullptr) {
    return RunOptionsDialog(ThePlugin().filterOption, TheHostWindow(), folder, [clicks](HWND dialog) {
        if (clicks != nullptr) clicks(dialog);
        ClickButton(dialog, IDOK);
    });
}

void ExpectShows(const DialogRun& run, int32_t direction, bool achromatic) {
    EXPECT_TRUE(run.scriptRan);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.result, 1);
    const UINT on = BST_CHECKED, off = BST_UNCHECKED;
    EXPECT_EQ(run.shown, (DialogMarks{direction == 0 ? on : off, direction == 1 ? on : off,
                                      achromatic ? on : off}));
}

class HostileSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(ThePlugin().filterOption, nullptr)
            << "LM_FOCUS.dll not loaded from beside the test";
        ASSERT_TRUE(WriteBytes(prime_.Path() + kFileName, kPrimed));
        const DialogRun run = Confirm(prime_.Path());
        ASSERT_TRUE(run.scriptRan);
        ASSERT_EQ(run.shown, (DialogMarks{BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED}))
            << "the primed record did not load";
        ASSERT_EQ(ReadBytes(prime_.Path() + kFileName), kPrimed);
    }

    TempFolder prime_;
    TempFolder folder_;
};

TEST_F(HostileSettings, ReadOnlyFileIsLoadedAndNotReplacedWhereTheSystemRefuses) {
    const std::string path = folder_.Path() + kFileName;
    const Bytes stored = Record(0x40, 1, 0);
    ASSERT_TRUE(WriteBytes(path, stored));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // Windows refuses to truncate a read-only file. Wine running as root
    // does not (Unix permissions do not bind root), so ask the system what
    // it does with a file of its own first.
    const std::string probe = folder_.Path() + "probe.tmp";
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
    const DialogRun run = Confirm(folder_.Path(), [](HWND dialog) { SendCommand(dialog, 100); });
    ExpectShows(run, 1, false);  // the file was read
    Bytes clicked = stored;
    clicked[60] = 1;
    EXPECT_EQ(ReadBytes(path), systemRefuses ? stored : clicked);
    EXPECT_EQ(Listing(folder_.Path()), std::set<std::string>{kFileName});
}

TEST_F(HostileSettings, FileLockedByAnotherHandleIsNeitherReadNorWritten) {
    const std::string path = folder_.Path() + kFileName;
    const Bytes stored = Record(0x50, 0, 0);
    ASSERT_TRUE(WriteBytes(path, stored));
    HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const DialogRun run = Confirm(folder_.Path());
    CloseHandle(lock);
    ExpectShows(run, 1, true);  // cannot be opened: the defaults
    EXPECT_EQ(ReadBytes(path), stored);
    EXPECT_EQ(Listing(folder_.Path()), std::set<std::string>{kFileName});
}

}  // namespace
